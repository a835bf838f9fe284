// A large reply is turned into compact JSON while it is read, never held as a parsed value: the
// text must be what the parsed value would have been written as.
#include <gtest/gtest.h>

#include <string>

#include "lib/json.h"

namespace brenlo {
namespace {

// Gives the same texts to compact_json_text and parse_json and requires them to agree: accepted
// texts must come out as the dumped parsed value, refused ones with the same message. The
// expectations of these two tests come from the parser, so they move with it. The last test checks
// the optional record of top-level members.
TEST(JsonCompactText, WritesWhatTheParsedValueWouldBeWrittenAs) {
  const char* const texts[] = {
      " { \"a\" : [ 1 , -2 , 18446744073709551615 , 1.5 , 1E2 , 0.1 , -0.0 , 1e-7 ] , \"b\" : { } , \"c\" : [ ] } ",
      R"(["\u00e9\u4e2d", "\ud83d\ude00", "a\/b", "tab\there", "\u0001", "quote\"back\\slash"])",
      R"({"nested":[[{"x":null,"y":true,"z":false}],{}],"中文键":"值"})",
      "\n\t\"just a string\"\r\n",
      "42",
      "[]",
  };
  for (const char* text : texts) {
    std::string error;
    const auto compact = compact_json_text(text, &error);
    ASSERT_TRUE(compact) << text << ": " << error;
    EXPECT_EQ(*compact, dump_compact(*parse_json(text))) << text;
  }
}

TEST(JsonCompactText, RefusesWhatTheParserRefusesWithItsMessage) {
  // The brackets are balanced, so the depth, one level past the limit, is the sole reason to
  // refuse this text.
  const std::string too_deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  for (const std::string text : {std::string("{\"a\":1,}"), std::string("[1] x"), std::string(""), too_deep,
                                 std::string("\"\\ud800\"")}) {
    std::string expected;
    ASSERT_FALSE(parse_json(text, &expected)) << text;
    std::string error;
    EXPECT_FALSE(compact_json_text(text, &error)) << text;
    EXPECT_EQ(error, expected) << text;
  }
}

TEST(JsonCompactText, NamesTheKindOfEachTopLevelMember) {
  // Members are recorded in text order and repeats are kept, so files appears twice with different
  // kinds; the nested a and n are left out.
  JsonTopMembers members;
  ASSERT_TRUE(compact_json_text(R"({"files":[{"a":{}}],"graph":{"n":[]},"files":"again","n":1})", nullptr, &members));
  EXPECT_EQ(members, (JsonTopMembers{{"files", Json::value_t::array},
                                     {"graph", Json::value_t::object},
                                     {"files", Json::value_t::string},
                                     {"n", Json::value_t::number_unsigned}}));
  members.clear();
  ASSERT_TRUE(compact_json_text(R"([{"files":[]}])", nullptr, &members));
  EXPECT_TRUE(members.empty());
}

}  // namespace
}  // namespace brenlo
