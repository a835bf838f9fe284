// Reading plain records out of JSON by the rules of the configuration file: keys matched exactly,
// unknown keys skipped, a missing required key or a value of the wrong type refused, a missing key
// with a default keeping it. Messages read like a typed JSON reader's ("missing field `mode`",
// "invalid type: string \"x\", expected a boolean"), since they reach the user inside the
// dispatcher's argument error.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.h"
#include "lib/json_read.h"

namespace brenlo {

// Reads the fields of one object in turn; the first failure is kept and later reads are skipped.
class JsonFields {
 public:
  // Refuses a value that is not an object with "invalid type: …, expected <record_name>".
  JsonFields(const Json& value, std::string_view record_name);

  template <typename T, typename Reader>
  void required(std::string_view key, Reader read, T& out) {
    if (error_) return;
    const Json* member = find(key);
    if (member == nullptr) {
      error_ = "missing field `" + std::string(key) + "`";
      return;
    }
    take(read(*member), out);
  }

  // A missing key leaves `out` as it is (its default).
  template <typename T, typename Reader>
  void optional(std::string_view key, Reader read, T& out) {
    if (error_) return;
    if (const Json* member = find(key)) take(read(*member), out);
  }

  bool present(std::string_view key) const { return find(key) != nullptr; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  const Json* find(std::string_view key) const;

  template <typename T, typename U>
  void take(JsonRead<U> value, T& out) {
    if (value) out = std::move(*value);
    else error_ = std::move(value.error());
  }

  const Json& value_;
  std::optional<std::string> error_;
};

// Input that crosses the IPC boundary is bounded before it is read: every text must be UTF-8 and
// at most kMaxInputTextBytes long, every list at most kMaxInputListItems long, nesting at most
// kMaxInputDepth deep. Answers the first violation, in the reader's manner of message.
inline constexpr std::size_t kMaxInputTextBytes = 16 * 1024;
inline constexpr std::size_t kMaxInputListItems = 1024;
inline constexpr std::size_t kMaxInputDepth = 16;
std::optional<std::string> check_input_bounds(const Json& value);

}  // namespace brenlo
