/*
 * Checks how the block at the top of a note is split off and read. parse_front_matter returns the
 * keys as a JSON map, the body that follows, and the number of line feeds taken off, from which
 * line numbers in the body can be related to the whole note. The values are also tested alone
 * through parse_front_matter_value. Maps are compared as dumped text, so the order of keys matters
 * too.
 */
#include <gtest/gtest.h>

#include "analysis/front_matter.h"

namespace brenlo::analysis {
namespace {

TEST(ParseFrontMatter, ReadsTheBlockAndConsumesTheBlankLinesAfterIt) {
  const auto result = parse_front_matter("---\ntitle: A\ntags: [x, y]\n---\n\nBody");
  EXPECT_EQ(result.map.dump(), R"({"title":"A","tags":["x","y"]})");
  EXPECT_EQ(result.body, "Body");
  // Four lines of the block and the blank one after it make five.
  EXPECT_EQ(result.consumed_line_feeds, 5u);
}

// Without a valid block the map is empty and the body is the note unchanged. The closing dashes
// need not fill their line: what follows them, as in "---abc", begins the body.
TEST(ParseFrontMatter, FindsOnlyABlockThatOpensTheNoteAndIsClosed) {
  const struct {
    const char* note;
    const char* map;
    const char* body;
  } cases[] = {
      {"---\nx: 1\n---abc\nrest", R"({"x":1})", "abc\nrest"},
      {"---\n---\n", "{}", "---\n---\n"},                // an empty block needs a blank line
      {"---\n\n---\n", "{}", ""},                        // ...and then it is one
      {"--- \t\nx: 1\n---  \nb", R"({"x":1})", "b"},     // blanks after the dashes
      {"---\ntitle: A\nmore: b\n", "{}", "---\ntitle: A\nmore: b\n"},  // never closed
      {" ---\nx: 1\n---\n", "{}", " ---\nx: 1\n---\n"},  // not at the very start
      {"", "{}", ""},
  };
  for (const auto& c : cases) {
    const auto result = parse_front_matter(c.note);
    EXPECT_EQ(result.map.dump(), c.map) << c.note;
    EXPECT_EQ(result.body, c.body) << c.note;
  }
}

TEST(ParseFrontMatter, ReadsKeyListAndCommentLines) {
  // List items are typed like other values, so "2" becomes a number. In brackets an empty item is
  // dropped, and a comma inside quotes does not split.
  const struct {
    const char* block;
    const char* map;
  } cases[] = {
      {"tags:\n  - a\n  - 2", R"({"tags":["a",2]})"},
      {"tags:\n- \n-\n- x", R"({"tags":["","x"]})"},  // "- " adds "", a lone dash is nothing
      {"a: 1\nb: 2\na: 3", R"({"a":3,"b":2})"},       // replaced where it stands
      {"a: 1\n- b", R"({"a":1})"},                    // an item under a scalar is dropped
      {"a: null\n- b", R"({"a":null})"},
      {"link: a:b:c", R"({"link":"a:b:c"})"},
      {"- a: b", R"({"- a":"b"})"},                   // no key yet: read as a key line
      {"  indented: yes", R"({"indented":"yes"})"},
      {"# comment\n  # indented comment\nk: v", R"({"k":"v"})"},
      {"标题: x\nk: v", R"({"k":"v"})"},            // non-ASCII keys are ignored
      {"k v: 1", R"({"k v":1})"},
      {"empty:", R"({"empty":[]})"},
      {"x: [\"a, b\", 'c', 3, , true]", R"({"x":["a, b","c",3,true]})"},
      {"x: []", R"({"x":[]})"},
      {"x: [ ]", R"({"x":[]})"},
      {"x: [\"open, b]", R"({"x":["\"open, b"]})"},  // an unclosed quote runs to the end
      {"k: v\nnot a key line\n- item", R"({"k":"v"})"},
  };
  for (const auto& c : cases) {
    const std::string note = std::string("---\n") + c.block + "\n---\n";
    EXPECT_EQ(parse_front_matter(note).map.dump(), c.map) << c.block;
  }
}

TEST(ParseFrontMatterValue, ReadsScalarsByTheirForm) {
  // Words such as null and true count only in lower case. Integers must fit into 64 signed bits:
  // 9223372036854775807 is a number, one more stays text. A decimal may lack digits before the
  // point but not after it. Quotes are removed only as a pair, and a backslash inside them is kept
  // as it is.
  const struct {
    const char* text;
    const char* json;
  } cases[] = {
      {"", R"("")"},
      {"  ", R"("")"},
      {"\"q\"", R"("q")"},
      {"'\"'", R"("\"")"},
      {"\"", R"("\"")"},
      {"'a\\n'", R"("a\\n")"},
      {"~", "null"},
      {"null", "null"},
      {"Null", R"("Null")"},
      {"true", "true"},
      {"True", R"("True")"},
      {"false", "false"},
      {"007", "7"},
      {"-12", "-12"},
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", R"("9223372036854775808")"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"1.5", "1.5"},
      {".5", "0.5"},
      {"-.5", "-0.5"},
      {"-0.25", "-0.25"},
      {"5.", R"("5.")"},
      {"1.2.3", R"("1.2.3")"},
      {"1e5", R"("1e5")"},
      {"+1", R"("+1")"},
      {"0x10", R"("0x10")"},
      {"-", R"("-")"},
      {" spaced out ", R"("spaced out")"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_front_matter_value(c.text).dump(), c.json) << c.text;
}

TEST(ParseFrontMatterValue, TooLargeDecimalsStayTextAndTinyOnesBecomeZero) {
  // A double ends near 1.8e308, so 400 nines overflow and the text is kept. The tiny value,
  // 1e-401, lies below the smallest double and rounds to zero.
  const std::string huge = std::string(400, '9') + ".5";
  EXPECT_EQ(parse_front_matter_value(huge), huge);
  const std::string tiny = "0." + std::string(400, '0') + "1";
  EXPECT_EQ(parse_front_matter_value(tiny).dump(), "0.0");
}

TEST(CleanListItems, TrimsAndDropsEmptyItems) {
  EXPECT_EQ(clean_list_items({" a ", "", "  ", "b"}), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace brenlo::analysis
