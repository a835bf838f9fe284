// JSON value type of the whole back end. Objects keep their members in insertion order, which is
// the order the stored files and the command replies promise.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace brenlo {

using Json = nlohmann::ordered_json;

// Compact JSON text. Invalid UTF-8 in a string becomes U+FFFD instead of throwing.
std::string dump_compact(const Json& value);

// Two-space indented JSON text, as the stored files use; no trailing newline.
std::string dump_pretty(const Json& value);

// The messages of a typed JSON reader: "invalid type: integer `5`, expected a string" and
// "invalid value: integer `-1`, expected u64".
std::string invalid_json_type(const Json& value, std::string_view expected);
std::string invalid_json_value(const Json& value, std::string_view expected);

// Parses text strictly; nullopt (with the parser's message in `error`, when given) on failure.
std::optional<Json> parse_json(std::string_view text, std::string* error = nullptr);

// Parses text strictly and refuses an object that names a key twice (the library alone would
// silently keep the last one); nullopt on either failure.
std::optional<Json> parse_json_refusing_repeated_keys(std::string_view text);

}  // namespace brenlo
