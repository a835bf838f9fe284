// Reading the first model step's reply and naming the page file from it.
#include <gtest/gtest.h>

#include <string>

#include "convert/parse_cache/parse_cache.h"
#include "knowledge/ingest/page_analysis.h"

namespace brenlo {
namespace {

// A reply that cannot be read gives this value. Its title stays empty, and normalize_page_analysis
// replaces an empty title with one taken from the source name.
const PageAnalysis kFallback{.page_type = "concepts", .summary = "由原始资料编译生成的知识页面"};
const PageAnalysis kRead{.title = "潮汐", .page_type = "entity", .summary = "s", .topics = {"月球"}, .links = {}};

// The text from the first opening brace to the last closing one is parsed as a whole. Two objects
// therefore fail together, and "[1, {2}]" fails because "{2}" is no JSON. "{}" does parse, so it
// gives default values and not the fallback.
TEST(PageAnalysis, TheObjectIsReadThroughItsBracesOrTheFallbackIsUsed) {
  const std::string object = R"({"title":"潮汐","page_type":"entity","summary":"s","topics":["月球"],"links":[]})";
  const struct {
    const char* label;
    std::string reply;
    PageAnalysis expected;
  } cases[] = {
      {"bare", object, kRead},
      {"fenced", "```json\n" + object + "\n```", kRead},
      {"prose around it", "好的，分析如下：\n" + object + "\n以上。", kRead},
      {"unknown keys ignored", R"({"title":"潮汐","page_type":"entity","summary":"s","topics":["月球"],"x":1})", kRead},
      {"empty object", "{}", PageAnalysis{}},
      {"two objects", object + "\n" + object, kFallback},
      {"not JSON", "无法分析", kFallback},
      {"no closing brace", "{\"title\": \"x\"", kFallback},
      {"not an object inside", "[1, {2}]", kFallback},
      {"wrong type", R"({"title": 3})", kFallback},
      {"null title", R"({"title": null})", kFallback},
      {"key twice", R"({"title":"a","title":"b"})", kFallback},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_json_object(c.reply), c.expected) << c.label;
}

TEST(PageAnalysis, BlanksAreFilledFromTheSourceAndTheRestBounded) {
  // Only the last extension leaves the title, while the summary names the whole file. Topics are
  // trimmed before duplicates are dropped, so " a " and "a" become one.
  const PageAnalysis blank = normalize_page_analysis({.title = " ", .topics = {" a ", "a", "", "b"}}, "年度 报告.v2.pdf");
  EXPECT_EQ(blank.title, "年度 报告.v2");
  EXPECT_EQ(blank.summary, "由 年度 报告.v2.pdf 编译生成的知识页面");
  EXPECT_EQ(blank.page_type, "concepts");
  EXPECT_EQ(blank.topics, (std::vector<std::string>{"a", "b"}));

  // A leading dot starts a name, not an extension, so the title does not end up empty.
  EXPECT_EQ(normalize_page_analysis({}, ".notes").title, ".notes");
  EXPECT_EQ(normalize_page_analysis({}, "").title, "未命名资料");
  const PageAnalysis kept = normalize_page_analysis({.title = std::string(100, 'x'), .page_type = " person "}, "a.md");
  EXPECT_EQ(kept.title, std::string(80, 'x'));
  EXPECT_EQ(kept.page_type, " person ");  // mapped to a folder only when the page is written
  EXPECT_EQ(page_metadata_json(kRead),
            R"({"title":"潮汐","page_type":"entity","summary":"s","topics":["月球"],"links":[]})");
}

// Blanks and case are ignored, but the word must then match exactly: "entitys" falls to concepts
// like any unknown type.
TEST(PageAnalysis, TypesMapToTheSixFolders) {
  const struct {
    const char* type;
    const char* folder;
  } cases[] = {
      {"entity", "entities"},      {" Entity ", "entities"},  {"CONCEPTS", "concepts"}, {"source", "sources"},
      {"queries", "queries"},      {"synthesis", "synthesis"}, {"comparison", "comparisons"},
      {"person", "concepts"},      {"", "concepts"},           {"entitys", "concepts"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_type_dir(c.type), c.folder) << c.type;
}

// A run of other characters becomes one hyphen, with none at the ends; underscores stay. A title
// with nothing usable gets a hash of itself, so the slug is never empty.
TEST(PageAnalysis, SlugsKeepLettersAndNumbersOfAnyScript) {
  const struct {
    std::string title;
    std::string slug;
  } cases[] = {
      {"Hello, World 2024!", "Hello-World-2024"},
      {"知识 摄入", "知识-摄入"},
      {"  --a__b--  ", "a__b"},
      {"Ⅻ 章 ½", "Ⅻ-章-½"},  // letter numbers and other numbers count
      {"Café—naïve", "Café-naïve"},
      {std::string(90, 'a'), std::string(80, 'a')},
      {"？！", "page-" + sha256_hex("？！").substr(0, 8)},
  };
  for (const auto& c : cases) EXPECT_EQ(page_slug(c.title), c.slug) << c.title;
}

}  // namespace
}  // namespace brenlo
