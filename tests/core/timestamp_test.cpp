#include <gtest/gtest.h>

#include <regex>

#include "lib/text.h"
#include "lib/timestamp.h"

namespace brenlo {
namespace {

TEST(FormatUtcTimestamp, FormatsEdgesOfDaysAndLeapYears) {
  const struct {
    std::uint64_t seconds;
    const char* expected;
  } cases[] = {
      {0, "1970-01-01 00:00:00 UTC"},
      {86399, "1970-01-01 23:59:59 UTC"},
      {59ull * 86400, "1970-03-01 00:00:00 UTC"},
      {951782400, "2000-02-29 00:00:00 UTC"},
      {951868799, "2000-02-29 23:59:59 UTC"},
      {1709164800, "2024-02-29 00:00:00 UTC"},
      {1709251199, "2024-02-29 23:59:59 UTC"},
      {1769846709, "2026-01-31 08:05:09 UTC"},
      {253402300800ull, "10000-01-01 00:00:00 UTC"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_utc_timestamp(c.seconds), c.expected) << c.seconds;
}

TEST(DaysFromCivil, CountsFromTheEpochAndRunsPastMonthEnds) {
  const struct {
    std::int64_t year;
    unsigned month, day;
    std::int64_t expected;
  } cases[] = {
      {1970, 1, 1, 0},         {2000, 3, 1, 11017},  {1969, 12, 31, -1}, {2024, 4, 31, 19844},
      {2024, 5, 1, 19844},     {2023, 11, 14, 19675}, {1600, 1, 1, -135140}, {-1, 12, 31, -719529},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.expected) << c.year << "-" << c.month << "-" << c.day;
  }
  // Round trip with the inverse over four centuries, leap days included.
  for (std::uint64_t days = 0; days < 146097; days += 17) {
    const CivilDate date = civil_from_days(days);
    EXPECT_EQ(days_from_civil(static_cast<std::int64_t>(date.year), date.month, date.day), days);
  }
}

TEST(NowUtcTimestamp, HasTheStoredForm) {
  EXPECT_TRUE(std::regex_match(now_utc_timestamp(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)")));
}

TEST(LowercaseExtension, TakesTheLastDotOfTheFinalName) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/notes/Note.MD", "md"}, {"archive.tar.gz", "gz"}, {".env", ""},
      {"README", ""},           {"/a/b/..", ""},          {"/a.dir/file", ""},
      {"/x/笔记.Km", "km"},      {"/x/a.\xff", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lowercase_extension(c.path), c.expected) << c.path;
}

TEST(TextHelpers, TailCharsCountsCodePoints) {
  EXPECT_EQ(tail_chars("abcdef", 4), "cdef");
  EXPECT_EQ(tail_chars("密钥令牌甲乙", 4), "令牌甲乙");
  EXPECT_EQ(tail_chars("ab", 4), "ab");
  EXPECT_EQ(trim_unicode("\u3000\t x \u00a0"), "x");
}

TEST(TextHelpers, Utf8CheckRefusesEveryIllFormedSequenceWhereverItStands) {
  const std::string ascii_run = "0123456789abcdef";  // long enough for the eight-byte steps
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"中文与ひらがな", true},
      {"\xF0\x9F\x98\x80", true},       // outside the basic plane
      {"\xEF\xBF\xBF\xED\x9F\xBF", true},  // U+FFFF, U+D7FF
      {"\xc3\x28", false},
      {"\xC0\x80", false},              // overlong NUL
      {"\xE0\x80\x80", false},          // overlong three-byte form
      {"\xED\xA0\x80", false},          // a surrogate
      {"\xF4\x90\x80\x80", false},      // past U+10FFFF
      {"\xE4\xB8", false},              // cut short
      {"\xE4\x28\xAD", false},          // a CJK lead with a bad continuation
      {"\x80", false},
  };
  for (const auto& c : cases) {
    for (const std::string& text : {c.bytes, ascii_run + c.bytes, ascii_run + c.bytes + ascii_run}) {
      EXPECT_EQ(is_valid_utf8(text), c.valid) << text;
    }
  }
}

}  // namespace
}  // namespace brenlo
