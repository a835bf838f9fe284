/*
 * Reads a single Json value as a plain C++ type, checking its kind before extracting it so that
 * the library's get never meets a wrong kind. A mismatch returns the message text as the error
 * instead of throwing. Both unsigned readers share one range check, and messages name the
 * offending value through the helpers of json.h.
 */
#include "lib/json_read.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace brenlo {
namespace {

JsonRead<std::uint64_t> read_unsigned(const Json& value, std::string_view name, std::uint64_t max) {
  // True for signed and unsigned integers alike, but not for 5.0, which is refused as a wrong
  // type. A number too large for 64 bits is parsed as floating point and fails here too.
  if (!value.is_number_integer()) return std::unexpected(invalid_json_type(value, name));
  // A value made in memory may hold a non-negative number as signed.
  const bool negative = !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
  // The sign is tested first because -1 converted to unsigned is 18446744073709551615, which would
  // pass the u64 limit. For u32, 4294967296 exceeds the maximum and gives "invalid value".
  if (!negative && value.get<std::uint64_t>() <= max) return value.get<std::uint64_t>();
  return std::unexpected(invalid_json_value(value, name));
}

}  // namespace

JsonRead<std::string> read_json_string(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_json_type(value, "a string"));
  return value.get<std::string>();
}

JsonRead<std::optional<std::string>> read_json_optional_string(const Json& value) {
  if (value.is_null()) return std::optional<std::string>();
  if (!value.is_string()) return std::unexpected(invalid_json_type(value, "a string"));
  return std::optional<std::string>(value.get<std::string>());
}

JsonRead<bool> read_json_bool(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_json_type(value, "a boolean"));
  return value.get<bool>();
}

JsonRead<std::uint64_t> read_json_u64(const Json& value) {
  return read_unsigned(value, "u64", std::numeric_limits<std::uint64_t>::max());
}

JsonRead<std::uint32_t> read_json_u32(const Json& value) {
  auto number = read_unsigned(value, "u32", std::numeric_limits<std::uint32_t>::max());
  if (!number) return std::unexpected(std::move(number.error()));
  // The cast loses nothing, as read_unsigned has already held the number to the 32-bit maximum.
  return static_cast<std::uint32_t>(*number);
}

JsonRead<float> read_json_f32(const Json& value) {
  // Must come before the signed case: is_number_integer is also true for unsigned values, and
  // those above the signed maximum would turn negative.
  if (value.is_number_unsigned()) return static_cast<float>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<float>(value.get<std::int64_t>());
  if (!value.is_number_float()) return std::unexpected(invalid_json_type(value, "f32"));
  const double number = value.get<double>();
  // Beyond the float range the nearest float is an infinity; a plain cast would be undefined.
  if (std::fabs(number) > std::numeric_limits<float>::max()) {
    return number > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(number);
}

JsonRead<std::vector<std::string>> read_json_string_list(const Json& value) {
  if (!value.is_array()) return std::unexpected(invalid_json_type(value, "a sequence"));
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const Json& item : value) {
    // One bad item refuses the whole list, and the message describes the item: ["a",5] gives
    // "invalid type: integer `5`, expected a string".
    if (!item.is_string()) return std::unexpected(invalid_json_type(item, "a string"));
    items.push_back(item.get<std::string>());
  }
  return items;
}

}  // namespace brenlo
