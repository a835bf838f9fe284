// Time stamps as stored records and replies carry them: "2026-01-31 08:05:09 UTC", whole seconds
// in UTC. The text sorts like the times it stands for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// Whole seconds since the epoch, 0 for a clock before 1970.
std::uint64_t now_unix_seconds();
// Milliseconds since the epoch, 0 for a clock before 1970.
std::uint64_t now_unix_millis();
// Nanoseconds since the epoch (they fit until 2262), 0 for a clock before 1970.
std::uint64_t now_unix_nanos();

// The extension of the path's final name, ASCII-lower-cased; empty when the name has no dot, its
// only dot leads, the name is "..", or the extension is not valid UTF-8.
std::string lowercase_extension(std::string_view path);

}  // namespace brenlo
