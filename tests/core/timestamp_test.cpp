/*
 * Pins the UTC formatting and calendar arithmetic to fixed values, so the time zone and clock of
 * the machine cannot change the outcome. Each table pairs a number of seconds or a date with its
 * exact result, picked at day, month and leap-year edges. The day counts are also run back through
 * their inverse, and the function that reads the clock is held to its shape alone.
 */
#include <gtest/gtest.h>

#include <regex>

#include "lib/timestamp.h"

namespace brenlo {
namespace {

TEST(FormatUtcTimestamp, FormatsEdgesOfDaysAndLeapYears) {
  // 86399 is the last second of day 0. Day 59 is the first of March because 1970 has no leap day
  // (31 + 28 = 59), while 2000 and 2024 have one. The last row needs a fifth year digit.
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

TEST(FormatUtc, FileStampAndNanosecondFormsShareTheDateOfTheStoredForm) {
  const struct {
    std::uint64_t seconds;
    std::uint32_t nanos;
    const char* file_stamp;
    const char* iso_nanos;
  } cases[] = {
      {0, 0, "19700101T000000Z", "1970-01-01T00:00:00.000000000Z"},
      {951868799, 999999999, "20000229T235959Z", "2000-02-29T23:59:59.999999999Z"},
      {1769846709, 123456789, "20260131T080509Z", "2026-01-31T08:05:09.123456789Z"},
      {1769846709, 7, "20260131T080509Z", "2026-01-31T08:05:09.000000007Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_utc_file_stamp(c.seconds), c.file_stamp) << c.seconds;
    // The nanosecond form takes one 64-bit count since the epoch, so both parts are joined here; a
    // remainder of 7 must come out padded as 000000007.
    EXPECT_EQ(format_utc_iso_nanos(c.seconds * 1'000'000'000 + c.nanos), c.iso_nanos) << c.seconds;
  }
}

TEST(DaysFromCivil, CountsFromTheEpochAndRunsPastMonthEnds) {
  // A day past the month's end runs on: 31 April 2024 gives 19844, the same as 1 May. Dates before
  // 1970 count down from -1.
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

}  // namespace
}  // namespace brenlo
