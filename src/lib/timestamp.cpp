#include "lib/timestamp.h"

#include <chrono>
#include <cstdio>

#include "lib/text.h"

namespace brenlo {

CivilDate civil_from_days(std::uint64_t days) {
  const std::uint64_t z = days + 719468;
  const std::uint64_t era = z / 146097;
  const std::uint64_t doe = z % 146097;
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const std::uint64_t year = yoe + 400 * era + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Years counted from March, so that the leap day ends a year; eras of 400 years (146097 days).
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = month > 2 ? month - 3 : month + 9;
  const std::int64_t doy = (153 * mp + 2) / 5 + static_cast<std::int64_t>(day) - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string format_utc_timestamp(std::uint64_t seconds) {
  const CivilDate date = civil_from_days(seconds / 86400);
  const std::uint64_t rest = seconds % 86400;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04llu-%02u-%02u %02u:%02u:%02u UTC",
                static_cast<unsigned long long>(date.year), date.month, date.day,
                static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest % 3600 / 60),
                static_cast<unsigned>(rest % 60));
  return buffer;
}

std::uint64_t now_unix_seconds() { return now_unix_millis() / 1000; }

std::uint64_t now_unix_millis() { return now_unix_nanos() / 1000000; }

std::uint64_t now_unix_nanos() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

std::string now_utc_timestamp() { return format_utc_timestamp(now_unix_seconds()); }

std::string lowercase_extension(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view extension = name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return {};
  return ascii_lower(extension);
}

}  // namespace brenlo
