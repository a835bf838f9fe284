/*
 * Tests the parse cache through the application's commands: parse_document, reparse_document and
 * document_cache_info. A cached document is a pair of files, a JSON record about the source and
 * the converted text, and the tests compare both with the commands' answers. Some let the commands
 * fill the cache; others plant a pair by hand to see which records are accepted. Together they pin
 * the hit rule: the source's content, the language, the record's version and, for office files,
 * the parser must fit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>

#include "convert/convert.h"
#include "convert/parse_cache/parse_cache.h"
#include "documents/fs_repository.h"
#include "documents/pdf_writer.h"
#include "support/language_guard.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

class ParseCache : public testing::RepositoryTest {
 protected:
  fs::path cache_dir() const { return home_.app_dir() / "brenlo-parse"; }
  // Asks the cache's own path function, so the tests need not know how a key is formed.
  ParseCachePaths entry(const std::string& relative) const {
    return parse_cache_paths(cache_dir(), at(relative));
  }

  // Makes a PDF of one page with one line, which converts to a page heading, a blank line and the
  // line. Calling it again with the same name replaces the source, which is how a test changes its
  // bytes.
  std::string write_pdf(const std::string& relative, const std::string& line) {
    return write(relative, testing::make_text_pdf({{line}})).string();
  }

  // `locale` is left out of the arguments when absent, which is a different request from an empty
  // string. A refused command fails the test but doesn't stop it.
  Json parse(const std::string& command, const std::string& path,
             const std::optional<std::string>& locale = std::nullopt) {
    Json args = {{"path", path}};
    if (locale) args["locale"] = *locale;
    const testing::Answer answer = call(command, args);
    EXPECT_TRUE(answer.ok) << answer.error_text();
    return answer.value;
  }

  std::string error_of(const std::string& command, const std::string& path) {
    const testing::Answer answer = call(command, {{"path", path}});
    EXPECT_FALSE(answer.ok);
    return answer.error_text();
  }

  // Shifts the file's own time rather than setting it from the clock, so a test can expect an
  // exact difference.
  static void touch(const fs::path& file, int seconds_later) {
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(seconds_later));
  }

  // Sorted because directory iteration has no fixed order. A cache folder that was not created yet
  // counts as empty.
  std::vector<std::string> cache_files() const {
    std::vector<std::string> names;
    if (!fs::exists(cache_dir())) return names;
    for (const auto& item : fs::directory_iterator(cache_dir())) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Stores a record and a text for `relative` by hand, stamped like the source is now.
  void plant_entry(const std::string& relative, const std::string& parser, const std::string& text,
                   std::uint32_t version = 1) {
    const ParseCachePaths paths = entry(relative);
    fs::create_directories(cache_dir());
    // The source must exist before its entry is planted. Since stamp and hash are its real ones, a
    // test can vary just the parser, the version or the text and know what caused a miss.
    const auto stamp = source_stamp(at(relative));
    ASSERT_TRUE(stamp.has_value());
    Json record = {{"version", version},          {"sourcePath", at(relative)},
                   {"sourceModifiedMs", stamp->modified_ms}, {"sourceSize", stamp->size},
                   {"sourceSha256", *sha256_file_hex(at(relative))}, {"parser", parser},
                   {"locale", "zh-CN"},           {"parsedAtMs", 1}};
    // Both streams are temporaries that close at the end of their statement, so the files are
    // complete before the next command reads them.
    std::ofstream(paths.meta_file) << record.dump(2);
    std::ofstream(paths.text_file, std::ios::binary) << text;
  }
};

TEST_F(ParseCache, SecondParseOfTheSameFileIsAHit) {
  const std::string pdf = write_pdf("docs/report.pdf", "quarterly numbers");
  const Json first = parse("parse_document", pdf);
  EXPECT_EQ(first["text"], "## 第 1 页\n\nquarterly numbers");
  EXPECT_EQ(first["cacheHit"], false);
  const Json& meta = first["meta"];
  EXPECT_EQ(meta["version"], 1);
  EXPECT_EQ(meta["sourcePath"], pdf);
  EXPECT_EQ(meta["sourceSize"], fs::file_size(pdf));
  EXPECT_EQ(meta["sourceSha256"], *sha256_file_hex(pdf));
  EXPECT_EQ(meta["parser"], "pdfium");
  EXPECT_EQ(meta["locale"], "zh-CN");
  // Collects the keys in order, since the record's field order is checked as well as its contents.
  std::vector<std::string> keys;
  for (const auto& item : meta.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "sourcePath", "sourceModifiedMs", "sourceSize",
                                            "sourceSha256", "parser", "locale", "parsedAtMs"}));

  const ParseCachePaths paths = entry("docs/report.pdf");
  EXPECT_EQ(paths.key.size(), 32u);
  EXPECT_EQ(cache_files(), (std::vector<std::string>{paths.key + ".meta.json", paths.key + ".txt"}));
  EXPECT_EQ(contents(paths.text_file), "## 第 1 页\n\nquarterly numbers");
  EXPECT_EQ(contents(paths.meta_file), meta.dump(2));

  const Json second = parse("parse_document", pdf);
  EXPECT_EQ(second["cacheHit"], true);
  EXPECT_EQ(second["text"], first["text"]);
  EXPECT_EQ(second["meta"], meta);
  EXPECT_EQ(parse("document_cache_info", pdf), meta);
}

TEST_F(ParseCache, TouchedSourceStaysAHitWithNewStamps) {
  const std::string pdf = write_pdf("a.pdf", "unchanged");
  const Json first = parse("parse_document", pdf);
  const auto text_written = fs::last_write_time(entry("a.pdf").text_file);
  // Moves the time by 120 s but leaves the bytes alone. The stamps no longer match, so the hash
  // has to show that the content is the same. The record then gets the new time, 120000 ms later,
  // while the text file is not rewritten.
  touch(pdf, 120);

  const Json second = parse("parse_document", pdf);
  EXPECT_EQ(second["cacheHit"], true);
  EXPECT_EQ(second["text"], first["text"]);
  EXPECT_EQ(second["meta"]["sourceModifiedMs"], first["meta"]["sourceModifiedMs"].get<std::uint64_t>() + 120000);
  EXPECT_GE(second["meta"]["parsedAtMs"], first["meta"]["parsedAtMs"]);
  EXPECT_EQ(second["meta"]["sourceSha256"], first["meta"]["sourceSha256"]);
  EXPECT_EQ(fs::last_write_time(entry("a.pdf").text_file), text_written);
  EXPECT_EQ(parse("document_cache_info", pdf), second["meta"]);
  EXPECT_EQ(parse("parse_document", pdf)["cacheHit"], true);
}

TEST_F(ParseCache, ChangedBytesAreConvertedAgain) {
  const std::string pdf = write_pdf("a.pdf", "old words");
  parse("parse_document", pdf);
  // Old and new line have the same length, so the file's size may not give the change away.
  write_pdf("a.pdf", "new words");
  const Json again = parse("parse_document", pdf);
  EXPECT_EQ(again["cacheHit"], false);
  EXPECT_EQ(again["text"], "## 第 1 页\n\nnew words");
  EXPECT_EQ(contents(entry("a.pdf").text_file), "## 第 1 页\n\nnew words");
  EXPECT_EQ(again["meta"]["sourceSha256"], *sha256_file_hex(pdf));
}

TEST_F(ParseCache, TheLanguageIsPartOfTheHitRule) {
  const std::string pdf = write_pdf("a.pdf", "words");
  struct Step {
    std::optional<std::string> locale;
    bool hit;
    std::string heading;
  };
  // The steps build on each other, because an entry holds one language at a time. "en_US" and " EN
  // " hit the English entry left by "en-US". "fr" falls back to Chinese and misses, as the Chinese
  // text of the first step was replaced by then; the empty locale then hits what "fr" stored.
  for (const Step& step : {Step{std::nullopt, false, "## 第 1 页"}, Step{"en-US", false, "## Page 1"},
                           Step{"en_US", true, "## Page 1"}, Step{" EN ", true, "## Page 1"},
                           Step{"fr", false, "## 第 1 页"}, Step{"", true, "## 第 1 页"}}) {
    const Json answer = parse("parse_document", pdf, step.locale);
    EXPECT_EQ(answer["cacheHit"], step.hit) << step.locale.value_or("(none)");
    EXPECT_TRUE(answer["text"].get<std::string>().starts_with(step.heading));
  }
  // With the application's language switched, a request without a locale is recorded as English.
  LanguageGuard english(true);
  EXPECT_EQ(parse("parse_document", pdf)["meta"]["locale"], "en-US");
}

TEST_F(ParseCache, ReparseConvertsWithoutLookingAtTheCache) {
  const std::string pdf = write_pdf("a.pdf", "words");
  parse("parse_document", pdf);
  // The planted text differs from what the PDF says, so the answer shows where it came from:
  // parse_document returns the stale text, while reparse_document converts and overwrites it.
  plant_entry("a.pdf", "pdfium", "stale text");
  EXPECT_EQ(parse("parse_document", pdf)["text"], "stale text");

  const Json again = parse("reparse_document", pdf);
  EXPECT_EQ(again["cacheHit"], false);
  EXPECT_EQ(again["text"], "## 第 1 页\n\nwords");
  EXPECT_EQ(contents(entry("a.pdf").text_file), "## 第 1 页\n\nwords");
  EXPECT_EQ(again["meta"]["parsedAtMs"], parse("document_cache_info", pdf)["parsedAtMs"]);
}

TEST_F(ParseCache, OfficeRecordsMustNameTheOfficeParser) {
  // Not a real document: a miss goes to the office converter, which fails on it.
  write("letter.docx", "PK not really");
  // The stamps and hash fit, so the parser id alone makes this a miss. `call` is used directly
  // because `parse` would count the expected failure as an error.
  plant_entry("letter.docx", "other-parser-v9", "cached letter");
  EXPECT_FALSE(call("parse_document", {{"path", at("letter.docx")}}).ok);

  plant_entry("letter.docx", std::string(kOfficeParserId), "cached letter");
  EXPECT_EQ(parse("parse_document", at("letter.docx"))["text"], "cached letter");

  write_pdf("any.pdf", "x");
  // PDF records are not held to a parser id: an unknown one is still a hit.
  plant_entry("any.pdf", "some-other-engine", "cached pdf");
  EXPECT_EQ(parse("parse_document", at("any.pdf"))["text"], "cached pdf");
}

TEST_F(ParseCache, UnusableRecordsAreMisses) {
  const std::string pdf = write_pdf("a.pdf", "fresh");
  plant_entry("a.pdf", "pdfium", "cached", 2);
  EXPECT_EQ(parse("parse_document", pdf)["cacheHit"], false);

  // Planted again because the parse above replaced the entry. document_cache_info still reports a
  // record of another version, though parse_document won't use it.
  plant_entry("a.pdf", "pdfium", "cached", 2);
  EXPECT_EQ(parse("document_cache_info", pdf)["version"], 2);

  plant_entry("a.pdf", "pdfium", "cached");
  fs::remove(entry("a.pdf").text_file);
  EXPECT_EQ(parse("parse_document", pdf)["text"], "## 第 1 页\n\nfresh");

  // Repeats the "locale" key before the closing brace. The text remains well-formed JSON with the
  // same value, so the duplicate key itself is what makes the record unusable, for both commands.
  std::string record = contents(entry("a.pdf").meta_file);
  record.insert(record.rfind('}'), ",\n  \"locale\": \"zh-CN\"");
  std::ofstream(entry("a.pdf").meta_file) << record;
  EXPECT_TRUE(parse("document_cache_info", pdf).is_null());
  EXPECT_EQ(parse("parse_document", pdf)["cacheHit"], false);
}

TEST_F(ParseCache, ACachedTextThatIsNotUtf8IsAnError) {
  const std::string pdf = write_pdf("a.pdf", "x");
  // The record is valid, so this is a hit whose text can't be read. That is reported as an error
  // and not treated as a miss.
  plant_entry("a.pdf", "pdfium", std::string("\xff\xfe", 2));
  EXPECT_EQ(error_of("parse_document", pdf), "内部错误：读取解析缓存失败：内容不是有效的 UTF-8 文本");
}

TEST_F(ParseCache, TextFormatsAreConvertedEveryTimeAndNeverStored) {
  // These formats come back as they are, with a null record, and leave no files in the cache
  // folder.
  for (const std::string name : {"note.md", "table.csv"}) {
    write(name, "a,b\n");
    const Json answer = parse("parse_document", at(name));
    EXPECT_EQ(answer, (Json{{"text", "a,b\n"}, {"cacheHit", false}, {"meta", nullptr}}));
    EXPECT_TRUE(parse("document_cache_info", at(name)).is_null());
  }
  EXPECT_TRUE(cache_files().empty());
}

TEST_F(ParseCache, AnotherSpellingOfThePathSharesTheEntry) {
  write_pdf("sub/a.pdf", "x");
  parse("parse_document", at("sub/a.pdf"));
  // The dots must be resolved before the lookup, or this spelling would miss and store a second
  // entry.
  EXPECT_EQ(parse("parse_document", at("sub/../sub/./a.pdf"))["cacheHit"], true);
}

TEST_F(ParseCache, RefusesWhatIsNotThere) {
  EXPECT_EQ(error_of("parse_document", at("missing.pdf")), "参数不合法：文件不存在：'" + at("missing.pdf") + "'");
  // Asking for cache information about a missing file gives null, whereas parsing it is an
  // argument error.
  EXPECT_TRUE(parse("document_cache_info", at("missing.pdf")).is_null());
  write("tool.exe", "MZ");
  EXPECT_EQ(error_of("parse_document", at("tool.exe")), "参数不合法：不允许的文件类型：.exe");
}

TEST_F(ParseCache, ConversionErrorsPassUnchangedAndStoreNothing) {
  write("scan.pdf", testing::make_text_pdf({{}}));
  EXPECT_EQ(error_of("parse_document", at("scan.pdf")), "内部错误：PDF 中没有可提取的文本（可能是扫描件）");
  EXPECT_TRUE(cache_files().empty());
}

// Parses of one document in two languages at once must never leave one's text under the other's
// record.
TEST_F(ParseCache, ConcurrentParsesKeepTextAndRecordTogether) {
  const std::string pdf = write_pdf("a.pdf", "words");
  for (int round = 0; round < 10; ++round) {
    std::vector<std::future<std::optional<testing::Answer>>> running;
    // Two parses per language run at once; reparse_document makes each of them convert and store.
    // `locale` is captured by value because the loop variable moves on while the threads run, and
    // std::launch::async keeps them from being deferred and run one by one.
    for (const char* locale : {"zh-CN", "en-US", "zh-CN", "en-US"}) {
      running.push_back(std::async(std::launch::async, [&, locale] {
        return testing::call_command(app_, "reparse_document", {{"path", pdf}, {"locale", locale}});
      }));
    }
    for (auto& answer : running) EXPECT_TRUE(answer.get()->ok);
    const Json record = parse("document_cache_info", pdf);
    const std::string text = contents(entry("a.pdf").text_file);
    // Which language ends up stored depends on timing, so the check is just that text and record
    // agree. Parsing in the recorded language must then hit.
    EXPECT_EQ(text.starts_with("## Page"), record["locale"] == "en-US") << text;
    const Json hit = parse("parse_document", pdf, record["locale"].get<std::string>());
    EXPECT_EQ(hit["cacheHit"], true);
  }
  const auto files = cache_files();
  EXPECT_EQ(files.size(), 2u);  // no temporary file left behind
}

}  // namespace
}  // namespace brenlo
