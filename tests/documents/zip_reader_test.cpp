// The ZIP reader against archives made by real tools (python's zipfile, 7-Zip, zstd) and against
// hand-built archives that lie about their contents.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/zip/zip_archive.h"
#include "convert/zip/zip_entry_name.h"
#include "documents/fs_repository.h"
#include "support/temp_dir.h"
#include "support/zip_tools.h"
#include "support/zip_writer.h"

namespace brenlo::zip {
namespace {

using testing::build_zip;
using testing::crc32_of;
using testing::RawZipEntry;
using testing::read_text;
using testing::run_tool;
using testing::TempDir;

constexpr std::uint64_t kNoCap = std::uint64_t{1} << 40;

// About 300 KB of mixed Latin and CJK text in which a 40 KB stretch recurs, so that a Deflate64
// encoder reaches further back than plain deflate's 32 KB window.
std::string sample_text() {
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  static const char* const kWords[] = {"ledger", "知识库", "river", "笔记", "archive", "思维导图",
                                       "lantern", "转换", "quartz", "章节", "meadow", "索引"};
  std::string block;
  while (block.size() < 40000) {
    block += kWords[(next() >> 16) % 12];
    block += (next() >> 16) % 9 == 0 ? "\n" : " ";
  }
  std::string text;
  for (int i = 0; i < 7; ++i) text += block + std::to_string(next()) + "\n";
  return text;
}

struct Fixture {
  std::string name;
  std::string content;
};

std::vector<Fixture> sample_files() {
  return {{"book.txt", sample_text()}, {"empty.txt", ""}, {"short.txt", "小 file\n"}};
}

void write_samples(const TempDir& dir) {
  for (const Fixture& f : sample_files()) dir.write("in/" + f.name, f.content);
}

Result<ZipArchive> open_archive(const std::filesystem::path& path) {
  auto source = open_zip_file(path);
  if (!source) return std::unexpected(source.error());
  auto end = read_zip_end(*source);
  if (!end) return std::unexpected(end.error());
  return read_zip_directory(*source, *end);
}

Result<ZipArchive> open_memory(std::string bytes) {
  ZipSource source = zip_source_from_memory(std::move(bytes));
  auto end = read_zip_end(source);
  if (!end) return std::unexpected(end.error());
  return read_zip_directory(source, *end);
}

// Every python archive in one run (the interpreter is slow to start): one per method, one with
// data descriptors, and one with more entries than a plain end record counts.
constexpr const char* kPythonWriter = R"(
import io, sys, zipfile
class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
names = sys.argv[1:]
for label, method, streaming in [('stored', 0, False), ('deflate', 8, False), ('deflate-dd', 8, True),
                                 ('bzip2', 12, False), ('lzma', 14, False)]:
    with open('../py-%s.zip' % label, 'wb') as raw:
        with zipfile.ZipFile(Unseekable(raw) if streaming else raw, 'w', compression=method) as z:
            for name in names:
                with open(name, 'rb') as f, z.open(name, 'w') as w:
                    w.write(f.read())
with zipfile.ZipFile('../py-many.zip', 'w') as z:
    for i in range(65537): z.writestr('f%d' % i, str(i))
)";

struct ToolCase {
  std::string label;
  std::string archive;  // file name in the fixture folder
  std::uint16_t method;
};

// The archives of every case, made once for the whole run from the sample files.
void make_tool_archives(const TempDir& dir) {
  write_samples(dir);
  dir.write("in/writer.py", kPythonWriter);
  std::vector<std::string> python = {"python3", "writer.py"};
  for (const Fixture& f : sample_files()) python.push_back(f.name);
  EXPECT_TRUE(run_tool(python, dir.path() / "in"));
  for (const std::string method : {"Deflate", "Deflate64", "BZip2", "LZMA", "LZMA:eos=off", "XZ"}) {
    std::vector<std::string> seven = {"7z", "a", "-tzip", "-mm=" + method,
                                      (dir.path() / ("7z-" + method + ".zip")).string()};
    for (const Fixture& f : sample_files()) seven.push_back(f.name);
    EXPECT_TRUE(run_tool(seven, dir.path() / "in"));
  }
}

// The archives of every case, made once for the whole run and removed at its end.
const TempDir& tool_archives() {
  static const TempDir dir;
  static const bool made = (make_tool_archives(dir), true);
  (void)made;
  return dir;
}

std::vector<ToolCase> tool_cases() {
  return {
      {"python stored", "py-stored.zip", 0},
      {"python deflate", "py-deflate.zip", 8},
      {"python deflate with data descriptors", "py-deflate-dd.zip", 8},
      {"python bzip2", "py-bzip2.zip", 12},
      {"python lzma (end marker)", "py-lzma.zip", 14},
      {"7z deflate", "7z-Deflate.zip", 8},
      {"7z deflate64", "7z-Deflate64.zip", 9},
      {"7z bzip2", "7z-BZip2.zip", 12},
      {"7z lzma (end marker)", "7z-LZMA.zip", 14},
      {"7z lzma (no end marker)", "7z-LZMA:eos=off.zip", 14},
      {"7z xz", "7z-XZ.zip", 95},
  };
}

TEST(ZipReader, DecodesEveryMethodAsRealToolsWriteIt) {
  for (const ToolCase& c : tool_cases()) {
    SCOPED_TRACE(c.label);
    auto archive = open_archive(tool_archives() / c.archive);
    ASSERT_TRUE(archive) << archive.error().message;
    ASSERT_EQ(archive->entries.size(), 3u);
    for (const Fixture& f : sample_files()) {
      const auto index = find_zip_entry(*archive, f.name);
      ASSERT_TRUE(index) << f.name;
      const ZipEntry& entry = archive->entries[*index];
      if (f.content.size() > 1000) {  // 7-Zip stores what does not shrink
        EXPECT_EQ(entry.method, c.method) << f.name;
      }
      EXPECT_EQ(entry.crc32, crc32_of(f.content));
      auto data = read_zip_entry(*archive, *index, kNoCap);
      ASSERT_TRUE(data) << data.error().message;
      EXPECT_TRUE(*data == f.content) << f.name;
    }
  }
}

// zstd (93) entries: the data made by the zstd tool, in two frames, framed by our writer.
TEST(ZipReader, DecodesZstdEntriesInSeveralFrames) {
  TempDir dir;
  const std::string first = sample_text();
  const std::string second = "第二帧 second frame\n";
  dir.write("a.txt", first);
  dir.write("b.txt", second);
  ASSERT_TRUE(run_tool({"zstd", "-q", "-19", "a.txt", "b.txt"}, dir.path()));
  const std::string stored = read_text(dir / "a.txt.zst") + read_text(dir / "b.txt.zst");
  const std::string content = first + second;
  auto archive = open_memory(build_zip({{"z.txt", 93, stored, crc32_of(content), content.size(), 0}}));
  ASSERT_TRUE(archive);
  auto data = read_zip_entry(*archive, 0, kNoCap);
  ASSERT_TRUE(data) << data.error().message;
  EXPECT_TRUE(*data == content);
}

TEST(ZipReader, ReadsZip64DirectoriesAndEndRecords) {
  // Our writer sends every size and offset through the ZIP64 extra field and end record.
  const std::string content = sample_text();
  auto archive = open_memory(build_zip({testing::deflated_entry("a/b.txt", content),
                                        testing::stored_entry("c.txt", "c")},
                                       /*zip64=*/true));
  ASSERT_TRUE(archive) << archive.error().message;
  ASSERT_EQ(archive->entries.size(), 2u);
  EXPECT_EQ(archive->entries[0].uncompressed_size, content.size());
  EXPECT_EQ(*read_zip_entry(*archive, 0, kNoCap), content);
  EXPECT_EQ(*read_zip_entry(*archive, 1, kNoCap), "c");

  // python writes a ZIP64 end record once an archive holds more than 65535 entries.
  auto source = open_zip_file(tool_archives() / "py-many.zip");
  ASSERT_TRUE(source);
  auto end = read_zip_end(*source);
  ASSERT_TRUE(end) << end.error().message;
  EXPECT_EQ(end->entry_count, 65537u);
  auto many = read_zip_directory(*source, *end);
  ASSERT_TRUE(many);
  EXPECT_EQ(*read_zip_entry(*many, *find_zip_entry(*many, "f65536"), kNoCap), "65536");
}

TEST(ZipReader, RefusesEncryptedEntriesAndUnknownMethods) {
  TempDir dir;
  dir.write("in/secret.txt", sample_text());  // large enough that 7-Zip does compress it
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"-mem=AES256", "-ppassword"}, "条目 'secret.txt' 已加密（WinZip AES），不支持读取带密码的条目"},
      {{"-mem=ZipCrypto", "-ppassword"}, "条目 'secret.txt' 已加密（ZipCrypto），不支持读取带密码的条目"},
      {{"-mm=PPMd"}, "条目 'secret.txt' 使用了不支持的压缩方法 98"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::filesystem::path out = dir / ("case" + std::to_string(i) + ".zip");
    std::vector<std::string> command = {"7z", "a", "-tzip"};
    command.insert(command.end(), cases[i].options.begin(), cases[i].options.end());
    command.push_back(out.string());
    command.push_back("secret.txt");
    ASSERT_TRUE(run_tool(command, dir / "in"));
    auto archive = open_archive(out);
    ASSERT_TRUE(archive);
    auto checked = check_zip_entry(*archive, 0);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message, cases[i].expected);
    auto read = read_zip_entry(*archive, 0, kNoCap);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, cases[i].expected);
  }
}

// The stored bytes of each entry of an archive, to rebuild it with other headers.
std::vector<RawZipEntry> raw_entries(const ZipArchive& archive) {
  std::vector<RawZipEntry> raw;
  for (const ZipEntry& e : archive.entries) {
    std::uint8_t header[30];
    EXPECT_TRUE(read_zip_bytes(archive.source, e.local_header_offset, header));
    const std::uint64_t data = e.local_header_offset + 30 + (header[26] | header[27] << 8) +
                               (header[28] | header[29] << 8);
    std::string stored(e.compressed_size, '\0');
    EXPECT_TRUE(read_zip_bytes(archive.source, data,
                               {reinterpret_cast<std::uint8_t*>(stored.data()), stored.size()}));
    raw.push_back({e.name, e.method, stored, e.crc32, e.uncompressed_size, 0});
  }
  return raw;
}

// Every method, with headers that declare too little, too much, a wrong CRC, or cut data.
TEST(ZipReader, DataThatDisagreesWithItsHeaderFails) {
  for (const ToolCase& c : tool_cases()) {
    SCOPED_TRACE(c.label);
    auto archive = open_archive(tool_archives() / c.archive);
    ASSERT_TRUE(archive);
    const auto book = *find_zip_entry(*archive, "book.txt");
    const RawZipEntry original = raw_entries(*archive).at(book);
    const std::uint64_t size = original.uncompressed_size;

    struct Lie {
      RawZipEntry entry;
      std::string expected;
    };
    RawZipEntry smaller = original;
    smaller.uncompressed_size = size / 2;
    RawZipEntry larger = original;
    larger.uncompressed_size = size + 10;
    RawZipEntry wrong_crc = original;
    wrong_crc.crc32 ^= 1;
    // LZMA decodes to the declared size, so there a wrong size shows as damaged data.
    const bool lzma = c.method == 14;
    const std::string damaged = "条目 'book.txt' 解压失败：压缩数据";
    const std::vector<Lie> lies = {
        {larger, lzma ? damaged
                      : "条目 'book.txt' 解压后只有 " + std::to_string(size) + " 字节，少于声明的 " +
                            std::to_string(size + 10) + " 字节"},
        {smaller, lzma ? damaged
                       : "条目 'book.txt' 解压后的数据多于声明的 " + std::to_string(size / 2) +
                             " 字节，已停止解压"},
        {wrong_crc, "条目 'book.txt' 的 CRC 校验失败"},
    };
    for (const Lie& lie : lies) {
      auto lying = open_memory(build_zip({lie.entry}));
      ASSERT_TRUE(lying);
      auto data = read_zip_entry(*lying, 0, kNoCap);
      ASSERT_FALSE(data) << lie.expected;
      if (lie.expected == damaged) {
        EXPECT_TRUE(data.error().message.starts_with(damaged)) << data.error().message;
      } else {
        EXPECT_EQ(data.error().message, lie.expected);
      }
    }
    if (c.method != 0) {
      RawZipEntry cut = original;
      cut.stored.resize(cut.stored.size() / 2);
      auto lying = open_memory(build_zip({cut}));
      ASSERT_TRUE(lying);
      auto data = read_zip_entry(*lying, 0, kNoCap);
      ASSERT_FALSE(data);
      EXPECT_TRUE(data.error().message.starts_with("条目 'book.txt' 解压失败：压缩数据"))
          << data.error().message;
    }
  }
}

// Raw deflate of `total` zero bytes (rounded up to whole MiB): about 1 KB of stream per MiB.
std::string deflate_bomb(std::uint64_t total) {
  constexpr std::uint64_t kMiB = 1 << 20;
  return testing::repeated_deflate("", std::string(kMiB, '\0'), (total + kMiB - 1) / kMiB, "",
                                   testing::DeflateWrapper::Raw);
}

TEST(ZipReader, ABombThatDeclaresSmallSizesStopsAtTheDeclaredSizeWithFlatMemory) {
  TempDir dir;
  const std::uint64_t bomb_size = std::uint64_t{4} << 30;  // 4 GiB of zeros
  const std::string stream = deflate_bomb(bomb_size);
  ASSERT_LT(stream.size(), 8u << 20);
  const std::filesystem::path path =
      dir.write("bomb.zip", build_zip({{"chapter.xhtml", 8, stream, 0, 1000, 0}}));

  // Read in a child process, whose peak memory is its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto archive = open_archive(path);
    if (!archive) _exit(2);
    auto data = read_zip_entry(*archive, 0, kNoCap);
    const bool stopped = !data && data.error().message ==
                                      "条目 'chapter.xhtml' 解压后的数据多于声明的 1000 字节，已停止解压";
    _exit(stopped ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child starts as a copy of this process; its peak must stay far below the bomb's size.
  EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "peak resident KiB";  // ru_maxrss is in KiB
}

TEST(ZipReader, ACapRefusesAnEntryBeforeDecodingIt) {
  auto archive = open_memory(build_zip({{"big.xml", 8, deflate_bomb(8 << 20), 0, 8 << 20, 0}}));
  ASSERT_TRUE(archive);
  auto data = read_zip_entry(*archive, 0, 1 << 20);
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().message, "条目 'big.xml' 声明的大小 8388608 字节超过读取上限 1048576 字节");
}

TEST(ZipReader, RefusesWhatIsNotAnArchiveOrDisagreesWithItself) {
  EXPECT_EQ(open_memory("plain text, not an archive").error().message,
            "不是 ZIP 文件：找不到中央目录的结尾记录");

  std::string moved = build_zip({testing::stored_entry("a.txt", "abc")});
  moved[moved.size() - 6] = 0x7F;  // directory offset beyond the file
  EXPECT_EQ(open_memory(moved).error().message, "中央目录的位置或大小不正确");

  // The local header names another file than the central directory.
  std::string renamed = build_zip({testing::stored_entry("a.txt", "abc")});
  renamed[30] = 'b';
  auto archive = open_memory(renamed);
  ASSERT_TRUE(archive);
  EXPECT_EQ(check_zip_entry(*archive, 0).error().message, "条目 'a.txt' 的本地文件头与中央目录不一致");
}

// Nothing to read is a read like any other: an empty name in the local header, an empty body.
TEST(ZipReader, EntriesWithoutANameOrWithoutDataAreRead) {
  auto archive = open_memory(build_zip({testing::stored_entry("", "abc"), testing::stored_entry("empty.txt", "")}));
  ASSERT_TRUE(archive) << archive.error().message;
  ASSERT_EQ(archive->entries.size(), 2u);
  const std::vector<std::string> contents = {"abc", ""};
  for (std::size_t i = 0; i < contents.size(); ++i) {
    SCOPED_TRACE(archive->entries[i].name);
    EXPECT_TRUE(check_zip_entry(*archive, i));
    auto data = read_zip_entry(*archive, i, kNoCap);
    ASSERT_TRUE(data) << data.error().message;
    EXPECT_EQ(*data, contents[i]);
  }
}

TEST(ZipReader, NamesThatAreNotUtf8AreReadAsCodePage437) {
  auto archive = open_memory(build_zip({testing::stored_entry("caf\x82.txt", "x")}));
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->entries[0].name, "café.txt");
  EXPECT_TRUE(find_zip_entry(*archive, "café.txt"));
}

// A Word document whose body part 7-Zip stored with LZMA and a 4 KiB dictionary, the dictionary
// size in the entry's LZMA properties then rewritten. Decoding never needs more than 4 KiB.
class LzmaDictionaryHeader : public testing::RepositoryTest {
 protected:
  static constexpr const char* kParagraph = "<w:p><w:r><w:t>压缩的段落 compressed paragraph</w:t></w:r></w:p>";

  std::string document_with_dictionary(std::uint32_t dictionary) {
    std::string body = "<w:document xmlns:w=\"w\"><w:body>";
    for (int i = 0; i < 400; ++i) body += kParagraph;  // far longer than the dictionary
    body += "</w:body></w:document>";
    const TempDir tools;
    tools.write("word/document.xml", body);
    EXPECT_TRUE(run_tool({"7z", "a", "-tzip", "-mm=LZMA:d=12", "out.docx", "word/document.xml"}, tools.path()));
    std::string archive = read_text(tools / "out.docx");
    const auto field = [&](std::size_t at) {
      return std::size_t(std::uint8_t(archive[at])) | std::size_t(std::uint8_t(archive[at + 1])) << 8;
    };
    EXPECT_EQ(field(8), 14u) << "the body part is not LZMA";
    // Local header, name and extra field, then the LZMA header: version (2), properties size (2),
    // properties (lc/lp/pb, then the dictionary size, little-endian).
    const std::size_t dictionary_at = 30 + field(26) + field(28) + 4 + 1;
    for (int i = 0; i < 4; ++i) archive[dictionary_at + i] = static_cast<char>(dictionary >> (8 * i));
    return archive;
  }
};

TEST_F(LzmaDictionaryHeader, AnyDeclaredDictionaryDecodesWithAtLeastTheSmallestOne) {
  std::string expected;
  for (int i = 0; i < 400; ++i) expected += (expected.empty() ? "" : "\n\n") + std::string("压缩的段落 compressed paragraph");
  for (const std::uint32_t dictionary : {0u, 1u, 4095u, 4096u, 1u << 20, 0xFFFFFFFFu}) {
    SCOPED_TRACE(dictionary);
    const std::string name = "docs/d" + std::to_string(dictionary) + ".docx";
    write(name, document_with_dictionary(dictionary));
    const auto answer = call("parse_document", {{"path", at(name)}});
    ASSERT_TRUE(answer.ok) << answer.error_text();
    EXPECT_EQ(answer.value["text"], expected);
  }
}

TEST(ZipEntryName, SafeNamesStayInsideTheArchive) {
  struct Case {
    std::string name;
    bool safe;
  };
  const std::vector<Case> cases = {
      {"OEBPS/content.opf", true},     {"a/../b.xhtml", true},  {"./a/./b", true},
      {"dir/", true},                  {"章节/第一章.xhtml", true}, {"a..b/c", true},
      {"../evil.xhtml", false},        {"a/../../b", false},    {"/etc/passwd", false},
      {"\\windows\\x", false},         {"C:evil", false},       {"c:/evil", false},
      {"a\\..\\..\\b", false},         {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_safe_zip_entry_name(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace brenlo::zip
