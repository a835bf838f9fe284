// E-book conversion: a real-looking EPUB and MOBI to the book header and chapter layout, and
// every limit and refusal with its exact text, in the order the checks run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/ebook/ebook.h"
#include "convert/ebook/ebook_text.h"
#include "documents/fs_repository.h"
#include "support/mobi_writer.h"
#include "support/temp_dir.h"
#include "support/zip_tools.h"
#include "support/zip_writer.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;
using testing::build_zip;
using testing::crc32_of;
using testing::RawZipEntry;

// Manifest hrefs are resolved against the folder of the package named here, so `c1.xhtml` means
// the entry `OEBPS/c1.xhtml`, and that full name is what the chapter headings print.
const std::string kContainer =
    R"(<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">)"
    R"(<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>)";

// The title `t` and the stylesheet link appear in no expected text, so a conversion that let the
// head leak into a chapter would fail the comparisons.
std::string xhtml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>"
         "<link rel=\"stylesheet\" href=\"../styles/book.css\"/></head>\n<body>" + body + "</body></html>";
}

// A package document with the given metadata elements, manifest items and spine idrefs.
std::string package(const std::string& metadata, const std::string& manifest, const std::string& spine) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\">\n"
         "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + metadata + "</metadata>\n"
         "<manifest>" + manifest + "</manifest>\n<spine>" + spine + "</spine></package>";
}

std::string item(const std::string& id, const std::string& href, const std::string& type = "application/xhtml+xml") {
  return "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"" + type + "\"/>";
}

std::string itemref(const std::string& id) { return "<itemref idref=\"" + id + "\"/>"; }

// The files of a book with a cover, several chapters (one in Chinese), images, styles and a
// navigation document, laid out as the common tools lay them out.
std::vector<std::pair<std::string, std::string>> sample_book_files() {
  // The length 33 is needed because the data holds NUL bytes: a string built from the bare literal
  // would stop at the first one, after 8 bytes.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde", 33);
  // The spine puts the cover at 1, its image at 2, c1 at 3, c2 at 4, an id without a manifest item
  // at 5 and c3 at 6, and these positions become the chapter numbers. The href
  // `Text/chapter%201.xhtml` has to be decoded before it matches its entry, and the one with `..`
  // has to be resolved.
  const std::string opf = package(
      "<dc:identifier id=\"id\">urn:uuid:0b5e1d2c</dc:identifier>"
      "<dc:title>  山海之间：A Journey  </dc:title><dc:creator>李\t明</dc:creator><dc:creator>Second</dc:creator>"
      "<dc:language>zh-CN</dc:language><dc:publisher>Brenlo   Press</dc:publisher>"
      "<meta property=\"dcterms:modified\">2024-01-01T00:00:00Z</meta><meta name=\"cover\" content=\"cover-image\"/>",
      item("nav", "nav.xhtml") + item("cover-image", "images/cover.png", "image/png") +
          item("cover", "Text/cover.xhtml") + item("c1", "Text/chapter%201.xhtml") +
          item("c2", "Text/chapter2.xhtml") + item("css", "styles/book.css", "text/css") +
          item("c3", "Text/../Text/chapter3.xhtml"),
      itemref("cover") + itemref("cover-image") + itemref("c1") + itemref("c2") + itemref("missing") + itemref("c3"));
  return {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", kContainer},
      {"OEBPS/content.opf", opf},
      {"OEBPS/nav.xhtml", xhtml("<nav><ol><li><a href=\"Text/chapter%201.xhtml\">第一章</a></li></ol></nav>")},
      {"OEBPS/Text/cover.xhtml", xhtml("<div><img src=\"../images/cover.png\" alt=\"cover\"/></div>")},
      {"OEBPS/Text/chapter 1.xhtml",
       xhtml("<h1>第一章 出发</h1>\n<p>清晨，船离开了港口。</p>\n<p><img src=\"../images/cover.png\" alt=\"\"/>"
             "He said: &#8220;We sail at dawn.&#8221;</p>")},
      {"OEBPS/Text/chapter2.xhtml",
       xhtml("<h2>Chapter Two</h2><ul><li>maps</li><li>food</li></ul>"
             "<table><tr><th>day</th><th>miles</th></tr><tr><td>1</td><td>12</td></tr></table>")},
      {"OEBPS/Text/chapter3.xhtml", xhtml("<p>终章。</p>")},
      {"OEBPS/styles/book.css", "p { margin: 0 }"},
      {"OEBPS/images/cover.png", png},
  };
}

// Spine positions without text leave gaps instead of shifting the numbers, so the headings run 3,
// 4, 6. The second creator is not printed, and runs of white space shrink to one space. Images
// vanish, and table cells are padded to the widest in their column: 3 for `day`, 5 for `miles`.
const std::string kSampleBookText =
    "# 山海之间：A Journey\n\n"
    "## Book metadata\n\n"
    "- Format: EPUB\n"
    "- Author: 李 明\n"
    "- Language: zh-CN\n"
    "- Publisher: Brenlo Press\n"
    "\n## Contents"
    "\n\n## Chapter 3 · OEBPS/Text/chapter 1.xhtml\n\n"
    "# 第一章 出发\n\n清晨，船离开了港口。\n\nHe said: “We sail at dawn.”"
    "\n\n## Chapter 4 · OEBPS/Text/chapter2.xhtml\n\n"
    "## Chapter Two\n\n* maps\n* food\n\n| day | miles |\n| --- | ----- |\n| 1   | 12    |"
    "\n\n## Chapter 6 · OEBPS/Text/chapter3.xhtml\n\n"
    "终章。";

// The way an e-book tool packs a book: "mimetype" first and stored, the rest deflated.
constexpr const char* kEpubPacker = R"(
import os, sys, zipfile
folder, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, 'w') as z:
    z.write(os.path.join(folder, 'mimetype'), 'mimetype', zipfile.ZIP_STORED)
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            arcname = os.path.relpath(path, folder)
            if arcname != 'mimetype':
                z.write(path, arcname, zipfile.ZIP_DEFLATED)
)";

// Packs the sample book into `out` with python's zipfile.
void pack_sample_epub(const fs::path& out) {
  testing::TempDir work;
  for (const auto& [name, content] : sample_book_files()) work.write("book/" + name, content);
  work.write("pack.py", kEpubPacker);
  // A failed assertion returns from this helper alone; the calling test goes on and tries to
  // convert a file that may not exist.
  ASSERT_TRUE(testing::run_tool({"python3", "pack.py", "book", out.string()}, work.path()));
}

// An unexpected success comes back as `(converted)`, which matches no expected message, so the
// comparison fails with a readable value and the error of a successful result is never read.
std::string rendered_error(const Result<ConvertedDocument>& result) {
  return result ? "(converted)" : render_app_error(result.error());
}

// Book files packed with our own writer, where a test needs entries that lie or break rules.
std::string epub_of(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<RawZipEntry> entries;
  for (const auto& [name, content] : files) entries.push_back(testing::deflated_entry(name, content));
  return build_zip(entries);
}

// An entry whose header declares `size` bytes, with `stored` bytes of data never meant to be read.
RawZipEntry declared_entry(std::string name, std::uint64_t size, std::size_t stored) {
  // The proportion of `size` to `stored` matters. At about 168 to 1 (16 MiB + 1 over 100000) an
  // entry gets past the compression check, at 204.8 to 1 (2 MiB over 10 KiB) it is refused. A case
  // aimed at another limit needs enough stored bytes to stay below that.
  return {std::move(name), 8, std::string(stored, 'x'), 0, size, 0};
}

class EbookConvert : public ::testing::Test {
 protected:
  testing::TempDir dir_;

  std::string write(const std::string& name, const std::string& content) { return dir_.write(name, content).string(); }
};

TEST_F(EbookConvert, ARealLookingEpubGivesTheHeaderAndChapterSections) {
  const std::string path = (dir_ / "山海之间.epub").string();
  pack_sample_epub(path);

  auto converted = convert_document(path, "epub", /*english=*/false);
  ASSERT_TRUE(converted) << rendered_error(converted);
  EXPECT_EQ(converted->parser, "epub");
  EXPECT_EQ(converted->text, kSampleBookText);
  // The same in English: the e-book headings do not follow the language.
  EXPECT_EQ(convert_document(path, "epub", true)->text, kSampleBookText);
}

// A title of nothing but spaces counts as none, so the file name steps in. Only the last extension
// is cut: `my book.v2.epub` gives `my book.v2`. Author, language and publisher are not declared,
// and their lines are left out rather than printed empty.
TEST_F(EbookConvert, AnEpubWithoutTitleIsNamedAfterItsFile) {
  const std::string opf = package("<dc:title>   </dc:title>", item("c1", "c1.xhtml"), itemref("c1"));
  const std::string path = write("my book.v2.epub", epub_of({{"META-INF/container.xml", kContainer},
                                                            {"OEBPS/content.opf", opf},
                                                            {"OEBPS/c1.xhtml", xhtml("<p>only text</p>")}}));
  auto converted = epub_to_text(path);
  ASSERT_TRUE(converted) << rendered_error(converted);
  EXPECT_EQ(converted->text,
            "# my book.v2\n\n## Book metadata\n\n- Format: EPUB\n\n## Contents\n\n## Chapter 1 · OEBPS/c1.xhtml\n\nonly text");
}

TEST_F(EbookConvert, AMobiGivesTheHeaderAndItsText) {
  testing::MobiBook book;
  book.full_name = "我的书";
  book.author = "王\n五";
  book.publisher = "出版社";
  // The value is 8196. The low part, 4, gives the language, and the bits from 10 up must not turn
  // it into an unknown one.
  book.locale = 4 | (8 << 10);  // Chinese, with a dialect
  book.text = "<html><body><h1>第一章</h1><p>很久以前，" + std::string(3000, 'a') +
              "</p><p>Second paragraph.</p></body></html>";
  const std::string path = write("book.mobi", testing::build_mobi(book));
  auto converted = convert_document(path, "mobi", false);
  ASSERT_TRUE(converted) << rendered_error(converted);
  EXPECT_EQ(converted->parser, "mobi");
  // Lines hold 120 columns and a full-width character takes two: the five at the start use 10,
  // which leaves room for 110 letters. The rest fills 24 whole lines and a last one of 10 letters.
  std::string wrapped = "很久以前，" + std::string(110, 'a');
  for (std::size_t at = 110; at < 3000; at += 120) wrapped += "\n" + std::string(std::min<std::size_t>(120, 3000 - at), 'a');
  EXPECT_EQ(converted->text,
            "# 我的书\n\n## Book metadata\n\n- Format: MOBI\n- Author: 王 五\n- Language: Chinese\n"
            "- Publisher: 出版社\n\n## Contents\n\n# 第一章\n\n" + wrapped + "\n\nSecond paragraph.");
}

TEST_F(EbookConvert, MobiTextWithoutMarkupLanguagesAndEncodings) {
  struct Case {
    std::string label;
    testing::MobiBook book;
    std::string text;
  };
  testing::MobiBook plain;
  plain.full_name = "  ";
  plain.text = "  line one\n\nline two  \n";
  plain.locale = 0;
  // The bytes 0x93, 0x94 and 0x80 are curly quotes and the euro sign in code page 1252 but control
  // codes in ISO 8859-1, so mixing up the two fails here.
  testing::MobiBook latin;
  latin.full_name = "Caf\xe9";
  latin.encoding = 1252;
  latin.locale = 200;
  latin.text = "<p>caf\xe9 \x93quoted\x94 \x80</p>";
  const std::vector<Case> cases = {
      {"plain text is kept as it is, title from the file, no language declared", plain,
       "# plain\n\n## Book metadata\n\n- Format: MOBI\n- Language: Neutral\n\n## Contents\n\nline one\n\nline two"},
      {"code page 1252, a language outside the table", latin,
       "# Café\n\n## Book metadata\n\n- Format: MOBI\n- Language: Unknown\n\n## Contents\n\ncafé “quoted” €"},
  };
  for (const Case& c : cases) {
    // The file name is part of the first case: its title falls back to the stem, so the expected
    // text starts with `# plain`.
    const std::string path = write(c.label == cases[0].label ? "plain.mobi" : "latin.mobi", testing::build_mobi(c.book));
    auto converted = mobi_to_text(path);
    ASSERT_TRUE(converted) << c.label << ": " << rendered_error(converted);
    EXPECT_EQ(converted->text, c.text) << c.label;
  }
}

// Each check of the conversion with its text, in the order the checks run.
TEST_F(EbookConvert, EveryLimitAndRefusalHasItsText) {
  struct Case {
    std::string label;
    std::string path;
    std::string text;
  };
  std::vector<Case> cases;
  const auto add = [&](std::string label, const std::string& name, const std::string& content, std::string text) {
    cases.push_back({std::move(label), write(name, content), std::move(text)});
  };

  const std::string missing = (dir_ / "missing.epub").string();
  cases.push_back({"missing file", missing, "内部错误：无法访问电子书 '" + missing + "'：No such file or directory"});
  fs::create_directories(dir_ / "folder.epub");
  cases.push_back({"a folder", (dir_ / "folder.epub").string(),
                   "参数不合法：电子书路径不是文件：'" + (dir_ / "folder.epub").string() + "'"});
  // The link points at an existing regular file, so the refusal can only come from looking at the
  // link itself. Following it would reach the one-byte target and end in the ZIP error instead.
  const std::string target = write("target.epub", "x");
  fs::create_symlink(target, dir_ / "link.epub");
  cases.push_back({"a link", (dir_ / "link.epub").string(),
                   "参数不合法：电子书路径不是文件：'" + (dir_ / "link.epub").string() + "'"});
  // Growing an empty file with `truncate` sets the size without writing 100 MiB of data; the added
  // range reads as zeros. The limit is inclusive: the exact size goes on to fail as a ZIP, one
  // byte more is refused for its size.
  for (const auto& [name, size] : {std::pair{"exact.epub", kMaxEbookFileBytes}, {"over.epub", kMaxEbookFileBytes + 1}}) {
    const std::string path = write(name, "");
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
  }
  cases.push_back({"exactly 100 MiB passes the size check", (dir_ / "exact.epub").string(),
                   "内部错误：EPUB 容器无效：不是 ZIP 文件：找不到中央目录的结尾记录"});
  cases.push_back({"one byte more", (dir_ / "over.epub").string(), "参数不合法：电子书超过 100 MB 的解析上限"});

  add("not a ZIP", "text.epub", "just text", "内部错误：EPUB 容器无效：不是 ZIP 文件：找不到中央目录的结尾记录");
  std::vector<RawZipEntry> many;
  // Names run from f0 to f10000, one entry over the limit. Removing the last one below gives
  // exactly 10000, which is allowed.
  for (int i = 0; i < 10001; ++i) many.push_back(testing::stored_entry("f" + std::to_string(i), ""));
  add("too many entries", "many.epub", build_zip(many), "参数不合法：EPUB 归档条目过多（10001 > 10000）");
  many.pop_back();
  add("10000 entries pass the count", "enough.epub", build_zip(many),
      "内部错误：解析 EPUB '" + (dir_ / "enough.epub").string() + "' 失败：缺少 META-INF/container.xml");

  add("unsafe entry path", "unsafe.epub",
      build_zip({testing::stored_entry("mimetype", "application/epub+zip"), testing::stored_entry("../evil.xhtml", "x")}),
      "参数不合法：EPUB 含有不安全的条目路径：../evil.xhtml");
  // This archive has no container.xml either, so the refusal also shows that entry sizes are
  // checked before the container is looked up. The declared size decides, not the 200000 bytes of
  // data.
  add("oversized text entry, extension in any case", "bigtext.epub",
      build_zip({declared_entry("OEBPS/big.XHTML", kMaxEpubTextEntryBytes + 1, 200000)}),
      "参数不合法：EPUB 文本条目 'OEBPS/big.XHTML' 超过 16 MB 上限");
  add("16 MiB of text in another entry kind is no text entry", "bigimage.epub",
      build_zip({declared_entry("OEBPS/big.png", kMaxEpubTextEntryBytes + 1, 200000)}),
      "内部错误：解析 EPUB '" + (dir_ / "bigimage.epub").string() + "' 失败：缺少 META-INF/container.xml");
  // 300 and 213 MiB make 513, one over the limit, and neither entry gets there by itself. With 2
  // MiB stored in each, the ratios are 150 and 106.5, too low for the compression check to step in
  // first.
  add("total over 512 MiB", "total.epub",
      build_zip({declared_entry("a.bin", 300u << 20, 2u << 20), declared_entry("b.bin", 213u << 20, 2u << 20)}),
      "参数不合法：EPUB 解压后体积超过 512 MB 上限");
  add("abnormal ratio", "ratio.epub", build_zip({declared_entry("OEBPS/img.png", 2u << 20, 10 * 1024)}),
      "参数不合法：EPUB 条目压缩比异常：OEBPS/img.png");
  // Again 204.8 to 1, but the entry is not larger than 1 MiB, so the compression check leaves it
  // alone.
  add("the same ratio on exactly 1 MiB passes", "ratio1.epub",
      build_zip({declared_entry("OEBPS/img.png", 1u << 20, 5 * 1024)}),
      "内部错误：解析 EPUB '" + (dir_ / "ratio1.epub").string() + "' 失败：缺少 META-INF/container.xml");

  // The extension `.chapter` keeps the entry out of the size check for text entries, so its size
  // is caught only when the spine is followed. The message says chapter 2 because the cover image
  // holds position 1.
  const std::string chapter_opf =
      package("<dc:title>T</dc:title>", item("cover", "cover.png", "image/png") + item("c", "big.chapter"),
              itemref("cover") + itemref("c"));
  add("chapter over 16 MiB", "chapter.epub",
      build_zip({testing::deflated_entry("META-INF/container.xml", kContainer),
                 testing::deflated_entry("OEBPS/content.opf", chapter_opf),
                 declared_entry("OEBPS/big.chapter", kMaxEpubTextEntryBytes + 1, 100000)}),
      "参数不合法：EPUB 第 2 章超过 16 MB 上限");
  add("no spine", "nospine.epub",
      epub_of({{"META-INF/container.xml", kContainer}, {"OEBPS/content.opf", package("", "", "")}}),
      "内部错误：EPUB 中没有可提取的章节正文");
  add("no chapter with text", "notext.epub",
      epub_of({{"META-INF/container.xml", kContainer},
               {"OEBPS/content.opf", package("", item("c", "c.xhtml"), itemref("c"))},
               {"OEBPS/c.xhtml", xhtml("<p> </p><img src='x.png'/>")}}),
      "内部错误：EPUB 中没有可提取的章节正文");

  // Three chapters of 11 MiB of text each: each passes, together they pass 32 MiB.
  std::vector<std::pair<std::string, std::string>> big_book = {{"META-INF/container.xml", kContainer}};
  std::string manifest;
  std::string spine;
  std::string words;
  std::uint32_t seed = 7;
  // Unsigned arithmetic wraps by definition, so the fixed seed gives the same digits on each run.
  // The loop ends just past 11 MiB, below the 16 MiB allowed for one chapter.
  while (words.size() < (11u << 20)) {
    seed = seed * 1103515245u + 12345u;
    words += std::to_string(seed >> 8) + " ";
  }
  for (const std::string id : {"a", "b", "c"}) {
    manifest += item(id, id + ".xhtml");
    spine += itemref(id);
    big_book.push_back({"OEBPS/" + id + ".xhtml", "<p>" + words + "</p>"});
  }
  big_book.push_back({"OEBPS/content.opf", package("", manifest, spine)});
  std::vector<RawZipEntry> big_entries;
  // Stored uncompressed, the archive is a little over 33 MiB, which is below the file size limit,
  // and its entries have a ratio of 1.
  for (const auto& [name, content] : big_book) big_entries.push_back(testing::stored_entry(name, content));
  add("output over 32 MiB", "huge.epub", build_zip(big_entries), "内部错误：提取文本超过 32 MB 上限");

  testing::MobiBook drm;
  drm.full_name = "Locked";
  drm.text = "<p>secret</p>";
  drm.encryption = 2;
  add("DRM MOBI", "drm.mobi", testing::build_mobi(drm), "参数不合法：不支持带 DRM / 加密的 MOBI 文件");
  testing::MobiBook declared;
  declared.full_name = "Big";
  declared.text = "<p>small</p>";
  declared.declared_text_length = (32u << 20) + 1;
  add("MOBI declaring more than 32 MiB", "declared.mobi", testing::build_mobi(declared),
      "参数不合法：MOBI 声明的正文超过 32 MB");
  testing::MobiBook longer;
  longer.full_name = "Longer";
  longer.text = "<p>" + std::string(10000, 'x') + "</p>";
  // Here 10007 bytes of text stand behind a declared 100. That shows only during unpacking, so it
  // is reported as a parsing failure that quotes the path.
  longer.declared_text_length = 100;
  add("MOBI whose text is longer than it declares", "longer.mobi", testing::build_mobi(longer),
      "内部错误：解析 MOBI '" + (dir_ / "longer.mobi").string() + "' 失败：正文比声明的长度更长");
  add("not a MOBI", "text.mobi", "just text, not a book",
      "内部错误：解析 MOBI '" + (dir_ / "text.mobi").string() + "' 失败：数据损坏");

  for (const Case& c : cases) {
    const std::string extension = c.path.ends_with(".mobi") ? "mobi" : "epub";
    EXPECT_EQ(rendered_error(convert_document(c.path, extension, false)), c.text) << c.label;
  }
}

// The record list says where each record starts; a record's size is where the next one starts.
// Out of order, a record "ends" before it starts. Converted in a child process whose address
// space is capped at 1 GiB above what it starts with, so that a reader taking that size for
// gigabytes to allocate shows it by failing for want of memory.
TEST_F(EbookConvert, AMobiWhoseRecordsAreOutOfOrderIsDamagedNotHuge) {
  testing::MobiBook book;
  book.full_name = "Shuffled";
  book.text = "<p>" + std::string(9000, 'x') + "</p>";  // three text records
  std::string bytes = testing::build_mobi(book);
  // The record list starts at byte 78 with 8 bytes per record, the first four of them the record's
  // start in big-endian order. Record 1 is listed at 86 and record 2 at 94.
  const auto offset_at = [&](std::size_t record) { return std::size_t{78} + 8 * record; };
  std::string second_offset = bytes.substr(offset_at(2), 4);
  // The last of the four bytes is the lowest, so record 1 starts one byte after record 2 and its
  // size works out as -1. In an unsigned 64-bit type that would be 18446744073709551615 bytes.
  second_offset[3] = static_cast<char>(second_offset[3] + 1);  // record 1 now starts after record 2
  bytes.replace(offset_at(1), 4, second_offset);
  const std::string path = write("shuffled.mobi", bytes);
  const std::string expected = "内部错误：解析 MOBI '" + path + "' 失败：数据损坏";

  // The limit set below holds for a whole process and would hamper later tests, so it is applied
  // in the child alone.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ifstream status("/proc/self/status");
    std::uint64_t virtual_kib = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmSize:")) virtual_kib = std::stoull(line.substr(7));
    }
    const rlimit cap{(virtual_kib << 10) + (std::uint64_t{1} << 30), RLIM_INFINITY};
    // Exit code 2 says the cap could not be put in place, 1 that the message was wrong. `_exit`
    // ends the child without running the exit handlers or flushing the buffers it inherited from
    // the test program.
    if (virtual_kib == 0 || ::setrlimit(RLIMIT_AS, &cap) != 0) _exit(2);
    _exit(rendered_error(convert_document(path, "mobi", false)) == expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal, as after an uncaught allocation failure, has no exit code, so this
  // is tested before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "expected " << expected;
}

// Encrypted entries made by 7-Zip stop the checks at their index.
TEST_F(EbookConvert, EncryptedEntriesAreRefusedByIndex) {
  for (const auto& [name, content] : sample_book_files()) dir_.write("book/" + name, content);
  struct Case {
    std::string method;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"-mem=ZipCrypto", "条目 'META-INF/container.xml' 已加密（ZipCrypto），不支持读取带密码的条目"},
      {"-mem=AES256", "条目 'META-INF/container.xml' 已加密（WinZip AES），不支持读取带密码的条目"},
  };
  for (const Case& c : cases) {
    // The method is part of the file name because `7z a` adds to an archive that already exists;
    // this way each method gets a fresh one. The container is named first below and is the entry 0
    // of the message.
    const std::string path = (dir_ / ("locked" + c.method + ".epub")).string();
    ASSERT_TRUE(testing::run_tool({"7z", "a", "-tzip", c.method, "-psecret", path, "META-INF/container.xml",
                                   "OEBPS/content.opf"},
                                  dir_ / "book"));
    EXPECT_EQ(rendered_error(epub_to_text(path)), "内部错误：无法检查 EPUB 条目 0：" + c.text);
  }
}

TEST_F(EbookConvert, AChapterThatInflatesPastItsDeclaredSizeIsStopped) {
  // 64 MiB of zeros behind a header that declares 1000 bytes: no limit sees it beforehand.
  const std::string zeros(64u << 20, '\0');
  RawZipEntry bomb = testing::deflated_entry("OEBPS/c1.xhtml", zeros);
  // The compressed data stays complete; only the declared size changes. Deflate packs at most
  // about 1032 to 1, so the data takes far more than 1000 bytes and the declared ratio is below 1.
  // The reader has to count while it inflates.
  bomb.uncompressed_size = 1000;
  const std::string path = write(
      "bomb.epub", build_zip({testing::deflated_entry("META-INF/container.xml", kContainer),
                              testing::deflated_entry("OEBPS/content.opf", package("", item("c1", "c1.xhtml"), itemref("c1"))),
                              bomb}));
  EXPECT_EQ(rendered_error(epub_to_text(path)),
            "内部错误：解析 EPUB '" + path + "' 失败：条目 'OEBPS/c1.xhtml' 解压后的数据多于声明的 1000 字节，已停止解压");
}

TEST(EbookText, NormalizesInlineText) {
  // The tab, the control characters and the wide space U+3000 count as white space, and a mixed
  // run such as 0x01, 0x7f and a blank becomes one space.
  EXPECT_EQ(normalize_inline_text("  a\tb\x01\x7f c\u3000d  ", 100), "a b c d");
  EXPECT_EQ(normalize_inline_text("abcdef", 3), "abc");
  // The limit counts characters, not bytes: these two take 6 bytes in UTF-8.
  EXPECT_EQ(normalize_inline_text("山海之间", 2), "山海");
  // The literal is split because `\x85b` would be read as a single hex escape.
  EXPECT_EQ(normalize_inline_text(std::string("a\xC2\x85" "b"), 100), "a b");  // U+0085, a control
}

// A leading dot does not start an extension, so `.hidden` stays whole. A path ending in a slash
// has no file name, and a stem that is not valid UTF-8 is not used; both get the fixed title.
TEST(EbookText, TitleFallbackIsTheFileStem) {
  EXPECT_EQ(ebook_title_fallback("/books/story.epub"), "story");
  EXPECT_EQ(ebook_title_fallback("/books/a.tar.mobi"), "a.tar");
  EXPECT_EQ(ebook_title_fallback("/books/.hidden"), ".hidden");
  EXPECT_EQ(ebook_title_fallback("/books/"), "Untitled ebook");
  EXPECT_EQ(ebook_title_fallback("/books/bad\xff.epub"), "Untitled ebook");
}

TEST(EbookText, AppendCappedLeavesTheOutputAsItWas) {
  // Three bytes are left, so `abc` fills the output to the exact limit, which is allowed. After
  // that a single byte is refused and the size must not change.
  std::string output(kMaxExtractedTextBytes - 3, 'x');
  EXPECT_TRUE(append_capped(output, "abc"));
  EXPECT_EQ(output.size(), kMaxExtractedTextBytes);
  auto refused = append_capped(output, "d");
  ASSERT_FALSE(refused);
  EXPECT_EQ(render_app_error(refused.error()), "内部错误：提取文本超过 32 MB 上限");
  EXPECT_EQ(output.size(), kMaxExtractedTextBytes);
}

// Through the command a window calls, with the parse cache.
class EbookParseCommand : public testing::RepositoryTest {};

TEST_F(EbookParseCommand, ParseDocumentConvertsAndCachesAnEpub) {
  const std::string path = at("山海之间.epub");
  pack_sample_epub(path);
  // The answer must carry the same text as a direct conversion, with the parser's name under
  // `meta`.
  const testing::Answer answer = call("parse_document", {{"path", path}});
  ASSERT_TRUE(answer.ok) << answer.error_text();
  EXPECT_EQ(answer.value["text"], kSampleBookText);
  EXPECT_EQ(answer.value["meta"]["parser"], "epub");
}

}  // namespace
}  // namespace brenlo
