// How the office readers fail, and the limits they hold. The converter tells three failures
// apart: an encrypted or password-protected document, a resource limit exceeded (with the limit's
// name and a detail text), and anything else (with an error text).
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "lib/app_error.h"

namespace brenlo::office {

// The converter's name as messages show it.
inline constexpr std::string_view kConverterName = "brenlo-office";

enum class FailureKind : std::uint8_t { Encrypted, LimitExceeded, Other };

struct Failure {
  FailureKind kind = FailureKind::Other;
  std::string limit;   // LimitExceeded only: the limit's name
  std::string detail;  // the detail (LimitExceeded) or the error text (Other)
};

template <typename T>
using OfficeResult = std::expected<T, Failure>;

inline std::unexpected<Failure> encrypted() { return std::unexpected(Failure{FailureKind::Encrypted, {}, {}}); }
inline std::unexpected<Failure> limit_exceeded(std::string limit, std::string detail) {
  return std::unexpected(Failure{FailureKind::LimitExceeded, std::move(limit), std::move(detail)});
}
inline std::unexpected<Failure> other_failure(std::string text) {
  return std::unexpected(Failure{FailureKind::Other, {}, std::move(text)});
}

// The built-in limits. Every reader of office files (the converter, the spreadsheet reader and
// the ZIP fallback) holds them.
struct Limits {
  std::uint64_t max_file_size = 256ull << 20;
  std::uint64_t max_entries = 10000;
  std::uint64_t max_uncompressed_total = 1ull << 30;
  std::uint64_t max_entry_size = 256ull << 20;
  std::uint64_t max_compression_ratio = 200;  // uncompressed bytes per stored byte, per entry
  int max_xml_depth = 128;
  std::uint64_t max_cells = 2'000'000;
  std::uint64_t max_output_size = 32ull << 20;
};

inline const Limits kLimits{};

// The text "<n> 字节超过上限 <max>" used as a limit's detail.
std::string over_limit_detail(std::uint64_t value, std::uint64_t max);

}  // namespace brenlo::office

namespace brenlo::office {

// The program's error for a limit exceeded: the invalid-argument error
// "文档超出 <converter> 安全限制 '<limit>'：<detail>".
AppError limit_error(const Failure& failure);

// The failure as one text, for messages that quote a reader's error.
std::string failure_text(const Failure& failure);

}  // namespace brenlo::office
