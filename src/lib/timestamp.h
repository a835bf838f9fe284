// The clock and the texts of times. Stored records and replies carry "2026-01-31 08:05:09 UTC",
// whole seconds in UTC; file names and generated reports have their own forms below. Every form
// sorts like the times it stands for (years up to 9999).
#pragma once

#include <cstdint>
#include <string>

namespace brenlo {

struct CivilDate {
  std::uint64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
};

// Proleptic Gregorian date of a day count since 1970-01-01.
CivilDate civil_from_days(std::uint64_t days);

// Days from 1970-01-01 to a proleptic Gregorian date, negative before it. The day is not checked
// against the month's length: a day past the month's end runs on into the next month.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

// The stored form of a count of seconds since the epoch; years above 9999 keep all their digits.
std::string format_utc_timestamp(std::uint64_t seconds);

// The current time in the stored form; a clock before 1970 counts as the epoch.
std::string now_utc_timestamp();

// "20260131T080509Z": a count of seconds since the epoch in a form that is safe in a file name on
// every system.
std::string format_utc_file_stamp(std::uint64_t seconds);

// "2026-01-31T08:05:09.123456789Z": a count of nanoseconds since the epoch, all nine digits of the
// fraction written.
std::string format_utc_iso_nanos(std::uint64_t nanos);

// Whole seconds since the epoch, 0 for a clock before 1970.
std::uint64_t now_unix_seconds();
// Milliseconds since the epoch, 0 for a clock before 1970.
std::uint64_t now_unix_millis();
// Nanoseconds since the epoch (they fit until 2262), 0 for a clock before 1970.
std::uint64_t now_unix_nanos();

}  // namespace brenlo
