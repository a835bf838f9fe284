// Reading one JSON value as a plain type, with the messages of a typed JSON reader ("invalid
// type: string \"x\", expected a boolean", "invalid value: integer `-1`, expected u64"): the
// configuration file's records and the commands' arguments are read by the same rules.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "lib/json.h"

namespace brenlo {

template <typename T>
using JsonRead = std::expected<T, std::string>;

JsonRead<std::string> read_json_string(const Json& value);
// null reads as absent.
JsonRead<std::optional<std::string>> read_json_optional_string(const Json& value);
JsonRead<bool> read_json_bool(const Json& value);
// Whole numbers only: fractions, negative and out-of-range numbers are refused.
JsonRead<std::uint64_t> read_json_u64(const Json& value);
JsonRead<std::uint32_t> read_json_u32(const Json& value);
// Any number, kept as the nearest 32-bit float.
JsonRead<float> read_json_f32(const Json& value);
JsonRead<std::vector<std::string>> read_json_string_list(const Json& value);

}  // namespace brenlo
