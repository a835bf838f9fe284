/*
 * Converts between day counts and calendar dates by integer arithmetic and builds every time text
 * through one shared formatter. Seconds are split into whole days, which become the date, and a
 * remainder, which becomes the time of day. The clock is read in one place, in nanoseconds, and
 * the coarser readings divide that value.
 */
#include "lib/timestamp.h"

#include <chrono>
#include <cstdio>

namespace brenlo {

CivilDate civil_from_days(std::uint64_t days) {
  // Counts from 0000-03-01 instead, so that a leap day falls at a year's end: 1970-01-01 becomes
  // 719468, which is day 135080 of era 4.
  const std::uint64_t z = days + 719468;
  const std::uint64_t era = z / 146097;
  const std::uint64_t doe = z % 146097;
  // Takes out the leap days before dividing by 365; without the last term an era's final day,
  // 146096, would give year 400 instead of 399.
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months from March, 0 to 11, five of them spanning 153 days: day of year 306 gives 10, so
  // January 1 of the next civil year.
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const std::uint64_t year = yoe + 400 * era + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Years counted from March, so that the leap day ends a year; eras of 400 years (146097 days).
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  // Rounds down for negative years too: y = -1 gives era -1 and year 399 within it, keeping yoe in
  // 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = month > 2 ? month - 3 : month + 9;
  const std::int64_t doy = (153 * mp + 2) / 5 + static_cast<std::int64_t>(day) - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

namespace {

// The date and time of day of `seconds`: year, month and day joined by `date_separator`, then
// `between`, then hours, minutes and seconds joined by `time_separator`.
std::string format_utc(std::uint64_t seconds, const char* date_separator, char between,
                       const char* time_separator) {
  const CivilDate date = civil_from_days(seconds / 86400);
  const std::uint64_t in_day = seconds % 86400;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04llu%s%02u%s%02u%c%02u%s%02u%s%02u",
                static_cast<unsigned long long>(date.year), date_separator, date.month, date_separator, date.day,
                between, static_cast<unsigned>(in_day / 3600), time_separator,
                static_cast<unsigned>(in_day % 3600 / 60), time_separator, static_cast<unsigned>(in_day % 60));
  return buffer;
}

}  // namespace

std::string format_utc_timestamp(std::uint64_t seconds) { return format_utc(seconds, "-", ' ', ":") + " UTC"; }

std::string format_utc_file_stamp(std::uint64_t seconds) { return format_utc(seconds, "", 'T', "") + "Z"; }

std::string format_utc_iso_nanos(std::uint64_t nanos) {
  char fraction[16];
  // Zero padding keeps the fraction at nine digits: 5 gives ".000000005Z".
  std::snprintf(fraction, sizeof fraction, ".%09lluZ", static_cast<unsigned long long>(nanos % 1'000'000'000));
  return format_utc(nanos / 1'000'000'000, "-", 'T', ":") + fraction;
}

std::uint64_t now_unix_seconds() { return now_unix_millis() / 1000; }

std::uint64_t now_unix_millis() { return now_unix_nanos() / 1000000; }

std::uint64_t now_unix_nanos() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // Tested before the cast, which would turn -1 into a huge unsigned count.
  return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

std::string now_utc_timestamp() { return format_utc_timestamp(now_unix_seconds()); }

}  // namespace brenlo
