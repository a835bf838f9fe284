/*
 * Checks how a document is routed to a converter by the extension passed along with its path:
 * unlisted ones are read as plain text, images, media and some documents become a one-line
 * placeholder, and e-books go to their own readers. convert_document takes the extension and
 * language from the caller, while convert_document_task works them out from the path, the locale
 * and the UI language. The files are written to temporary folders, and failures are compared by
 * error kind or message.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "convert/convert.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::TempDir;

// The text must come back byte for byte: the byte order mark, CRLF line ends and trailing spaces
// of the HTML row all stay. An empty file is a valid result, not an error.
TEST(PlainText, AnswersTheRawTextOfEveryUnlistedExtension) {
  TempDir dir;
  const std::string html = "\xEF\xBB\xBF<p>a</p>\r\n  ";
  struct Case {
    std::string name, extension, content;
  };
  for (const Case& c : {Case{"README", "", "no extension\n"}, Case{"t.csv", "csv", "a,b\r\n1,2"},
                        Case{"p.html", "html", html}, Case{"n.md", "md", "# 标题\n"},
                        Case{"x.weird", "weird", ""}}) {
    const auto path = dir.write(c.name, c.content);
    const auto converted = convert_document(path.string(), c.extension, false);
    ASSERT_TRUE(converted.has_value()) << c.name;
    EXPECT_EQ(converted->text, c.content) << c.name;
    EXPECT_EQ(converted->parser, "text") << c.name;
  }
}

// "PDF" in capitals does not match the PDF converter and falls through to plain text, so callers
// must pass the extension in lower case.
TEST(PlainText, ComparesTheExtensionExactly) {
  TempDir dir;
  const auto path = dir.write("report.PDF", "%PDF-1.4 not really");
  EXPECT_EQ(convert_document(path.string(), "PDF", false)->parser, "text");
}

TEST(PlainText, FailsWithTheReasonOfTheRead) {
  TempDir dir;
  // The length is given because the last byte is a zero, at which a plain C string would end. 0xFF
  // occurs in no valid UTF-8 text.
  const auto binary = dir.write("blob.dat", std::string("ab\xff\x00", 4));
  const auto not_utf8 = convert_document(binary.string(), "dat", false).error();
  EXPECT_EQ(not_utf8.variant, AppError::Variant::Internal);
  EXPECT_TRUE(not_utf8.message.starts_with("以文本方式读取 '" + binary.string() + "' 失败："));
  EXPECT_TRUE(not_utf8.message.ends_with("（可能是二进制、被占用或非 UTF-8）"));

  const std::string missing = (dir / "gone.txt").string();
  EXPECT_EQ(convert_document(missing, "txt", false).error(),
            invalid_argument("文件不存在：'" + missing + "'"));

  // A folder exists but cannot be read as text, so it fails as an internal error, unlike the
  // missing file above.
  const auto folder = dir / "folder.txt";
  std::filesystem::create_directory(folder);
  EXPECT_EQ(convert_document(folder.string(), "txt", false).error().variant, AppError::Variant::Internal);
}

TEST(PlainText, RefusesSourcesOverTheCapBeforeReadingThem) {
  TempDir dir;
  const auto path = dir.write("huge.log", "");
  std::filesystem::resize_file(path, (std::uintmax_t(64) << 20) + 1);  // sparse: nothing is written
  EXPECT_EQ(convert_document(path.string(), "log", false).error(),
            invalid_argument("文本文件 '" + path.string() + "' 超过 64 MB 的解析上限"));

  // Exactly 64 MB, 67108864 bytes, is still accepted; one byte more was refused above. The grown
  // file reads as zero bytes, which are valid UTF-8.
  std::filesystem::resize_file(path, std::uintmax_t(64) << 20);
  EXPECT_EQ(convert_document(path.string(), "log", false)->text.size(), std::size_t(64) << 20);
}

// Images show their size in KB, so 1536 bytes give 1.5, and media in MB. A file that does not
// exist still gets a placeholder, with size 0.0.
TEST(Placeholders, NameTheFileInEitherLanguage) {
  TempDir dir;
  const auto image = dir.write("a.png", std::string(1536, 'x'));
  const auto media = dir.write("clip.mp4", "");
  const auto deck = dir.write("deck.key", "zip bytes");
  const std::string nowhere = (dir / "nowhere.gif").string();
  struct Case {
    std::string path, extension;
    bool english;
    std::string text;
  };
  for (const Case& c : {
           Case{image.string(), "png", false, "[图片：a.png（1.5 KB）]"},
           Case{image.string(), "png", true, "[Image: a.png (1.5 KB)]"},
           Case{media.string(), "mp4", false, "[媒体：clip.mp4（0.0 MB）]"},
           Case{media.string(), "mp4", true, "[Media: clip.mp4 (0.0 MB)]"},
           Case{deck.string(), "key", false, "[文档：deck.key —— 暂不支持 .key 的正文提取]"},
           Case{deck.string(), "key", true, "[Document: deck.key — text extraction not supported for .key]"},
           Case{nowhere, "gif", true, "[Image: nowhere.gif (0.0 KB)]"},
       }) {
    const auto converted = convert_document(c.path, c.extension, c.english);
    ASSERT_TRUE(converted.has_value()) << c.text;
    EXPECT_EQ(converted->text, c.text);
    EXPECT_EQ(converted->parser, "placeholder");
  }
}

// Neither file is a real book, so the start of the error tells which reader was reached. Plain
// text conversion would have succeeded on both.
TEST(EBooks, GoToTheirOwnReaders) {
  TempDir dir;
  const auto epub = dir.write("book.epub", "plain words, no archive");
  const auto mobi = dir.write("book.mobi", "plain words, no book");
  EXPECT_TRUE(convert_document(epub.string(), "epub", false).error().message.starts_with("EPUB 容器无效："));
  EXPECT_TRUE(convert_document(mobi.string(), "mobi", false)
                  .error()
                  .message.starts_with("解析 MOBI '" + mobi.string() + "' 失败："));
}

TEST(ConvertTask, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  for (const std::string& path : {dir.path().string(), (dir / "missing.md").string()}) {
    EXPECT_EQ(convert_document_task(path, std::nullopt).error(),
              invalid_argument("文件不存在：'" + path + "'"));
  }
}

// An English locale selects English and "fr" gives Chinese; only without a locale does the UI
// language decide. Photo.JPG also shows that the task accepts an extension in capitals.
TEST(ConvertTask, TakesTheLanguageFromTheLocaleElseTheUiLanguage) {
  TempDir dir;
  const auto image = dir.write("Photo.JPG", std::string(2048, 'x')).string();
  EXPECT_EQ(*convert_document_task(image, "en_US"), "[Image: Photo.JPG (2.0 KB)]");
  EXPECT_EQ(*convert_document_task(image, "fr"), "[图片：Photo.JPG（2.0 KB）]");
  {
    // The guard ends with this block, and the last check needs the earlier language back.
    LanguageGuard english(true);
    EXPECT_EQ(*convert_document_task(image, std::nullopt), "[Image: Photo.JPG (2.0 KB)]");
  }
  EXPECT_EQ(*convert_document_task(image, std::nullopt), "[图片：Photo.JPG（2.0 KB）]");
}

}  // namespace
}  // namespace brenlo
