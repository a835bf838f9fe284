// Objects from outside may hold any number of keys: parsing one costs time in proportion to its
// text, and gives the very value and messages the library's own parser gives.
#include "lib/json_tree.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>

#include "lib/json.h"

namespace brenlo {
namespace {

// An object of `count` keys k0, k1, ... whose values are their numbers, then `tail`.
std::string object_of_keys(std::size_t count, const std::string& tail = "") {
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + tail + "}";
}

TEST(JsonTree, GivesTheLibrarysValuesAndMessages) {
  const std::string texts[] = {
      R"({"b":1,"a":[true,null,-2,3.5e2,"x\u00e9"],"c":{"d":{}}})",
      R"([1,{"z":0,"y":[]},"",18446744073709551615])",
      "  \"top\"  ",
      object_of_keys(40, R"(,"k3":"again","k39":{"inner":[1]})"),
      R"({"a":1,"a":{"b":2},"c":3,"a":[4]})",
      R"({"a":1,})",
      "[1,2",
      "{\"a\" 1}",
      "1e999",
      "",
      "[1] x",
      "{\"a\":\"\xff\"}",
  };
  for (const std::string& text : texts) {
    std::string expected_error;
    Json expected;
    try {
      expected = Json::parse(text);
    } catch (const Json::exception& error) {
      expected_error = error.what();
    }
    const auto built = build_json(text);
    ASSERT_EQ(built.has_value(), expected_error.empty()) << text;
    if (built) {
      EXPECT_EQ(dump_compact(*built), dump_compact(expected)) << "members in the same order: " << text;
    } else {
      EXPECT_EQ(built.error().message, expected_error) << text;
    }
  }
}

TEST(JsonTree, AKeyNamedTwiceKeepsItsFirstPlaceOrIsRefusedWhereAsked) {
  struct Case {
    const char* what;
    std::string text;
    RepeatedKeyRule rule;
    const char* result;  // compact text, or "" when refused
  };
  const std::string many = object_of_keys(20, R"(,"k2":"last")");
  const Case cases[] = {
      {"a small object keeps the last value", R"({"a":1,"b":2,"a":3})", {}, R"({"a":3,"b":2})"},
      {"an indexed object does too", many, {},
       R"({"k0":0,"k1":1,"k2":"last","k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,"k11":11,)"
       R"("k12":12,"k13":13,"k14":14,"k15":15,"k16":16,"k17":17,"k18":18,"k19":19})"},
      {"refused in a small object", R"({"a":1,"a":1})", {.refuse = true}, ""},
      {"refused in an indexed object", many, {.refuse = true}, ""},
      {"refused in a nested object", R"({"x":{"a":1,"a":2}})", {.refuse = true, .allowed_at = 1}, ""},
      {"allowed at the depth asked", R"({"a":1,"a":2,"x":{"b":1}})", {.refuse = true, .allowed_at = 1},
       R"({"a":2,"x":{"b":1}})"},
      {"the same key in two objects is no repeat", R"([{"a":1},{"a":2}])", {.refuse = true}, R"([{"a":1},{"a":2}])"},
  };
  for (const Case& c : cases) {
    const auto built = build_json(c.text, c.rule);
    EXPECT_EQ(built ? dump_compact(*built) : "", c.result) << c.what;
    if (!built) {
      EXPECT_EQ(built.error().message, "an object names the same key twice") << c.what;
    }
  }
}

double thread_cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Looking each key up among the ones before it took minutes for this object (some 5·10⁹ key
// comparisons); a lookup in constant time takes a fraction of a second. The bound is on this
// thread's processor time, which other programs on the machine do not lengthen, and lies far
// between the two.
TEST(JsonTree, AnObjectOfAHundredThousandKeysParsesInLinearTime) {
  constexpr std::size_t kKeys = 100'000;
  constexpr double kLinearBoundSeconds = 20;
  const std::string text = object_of_keys(kKeys, R"(,"k0":"last")");
  const double start = thread_cpu_seconds();
  const auto kept = parse_json(text);
  const auto refused = parse_json_refusing_repeated_keys(text);
  const auto unique = parse_json_refusing_repeated_keys(object_of_keys(kKeys));
  const double spent = thread_cpu_seconds() - start;
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->size(), kKeys);
  EXPECT_EQ(kept->begin().key(), "k0");
  EXPECT_EQ(kept->begin().value(), "last");
  EXPECT_EQ((--kept->end()).key(), "k99999");
  EXPECT_FALSE(refused);
  ASSERT_TRUE(unique);
  EXPECT_EQ(unique->size(), kKeys);
  EXPECT_LT(spent, kLinearBoundSeconds);
}

}  // namespace
}  // namespace brenlo
