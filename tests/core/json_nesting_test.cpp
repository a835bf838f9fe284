// Texts from outside (stored files, service replies) are parsed only up to a nesting depth, so a
// hostile text is refused with a position instead of exhausting the stack.
#include <gtest/gtest.h>

#include <string>

#include "lib/json.h"

namespace brenlo {
namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonNesting, DepthLimitCountsOnlyBracketsOutsideStrings) {
  struct Case {
    std::string name;
    std::string text;
    bool parses;
    std::string error;
  };
  const std::string deepest_allowed = nested_arrays(kMaxJsonDepth);
  const Case cases[] = {
      {"at the limit", deepest_allowed, true, ""},
      {"one level more", nested_arrays(kMaxJsonDepth + 1), false, "recursion limit exceeded at line 1 column 128"},
      {"objects count like arrays", std::string(64, '[') + R"({"a":)" + nested_arrays(64) + "}" + std::string(64, ']'),
       false, "recursion limit exceeded at line 1 column 132"},
      {"brackets in a string", R"({"a":")" + std::string(500, '[') + R"("})", true, ""},
      {"an escaped quote keeps the string open", R"({"a":"\")" + std::string(500, '{') + R"("})", true, ""},
      {"position on a later line", "{\n\"a\": " + nested_arrays(kMaxJsonDepth) + "}", false,
       "recursion limit exceeded at line 2 column 132"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto value = parse_json(c.text, &error);
    EXPECT_EQ(value.has_value(), c.parses) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(parse_json_refusing_repeated_keys(c.text).has_value(), c.parses) << c.name;
  }
}

// An object that grows after a deep member copies that member level by level: without the limit
// this text ends the process.
TEST(JsonNesting, DeepMemberOfAGrowingObjectIsRefusedNotFatal) {
  const std::string text = R"({"a":)" + nested_arrays(200000) + R"(,"b":1,"c":2})";
  std::string error;
  EXPECT_FALSE(parse_json(text, &error).has_value());
  EXPECT_EQ(error, "recursion limit exceeded at line 1 column 132");
}

}  // namespace
}  // namespace brenlo
