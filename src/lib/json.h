// JSON value type of the whole back end. Objects keep their members in insertion order, which is
// the order the stored files and the command replies promise.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The deepest nesting a text may have to be parsed. A parsed value is copied one level at a time
// (an object's members are copied, not moved, when it grows), so a deeper text from outside
// could exhaust the stack.
inline constexpr std::size_t kMaxJsonDepth = 127;

// "recursion limit exceeded at line <l> column <c>" when the text opens a level beyond
// kMaxJsonDepth (at the first such "[" or "{"; brackets inside strings do not count), else nullopt.
std::optional<std::string> json_nesting_error(std::string_view text);

// " at line <l> column <c>" of the byte at `offset`, both counted from 1, columns in bytes.
std::string json_line_and_column(std::string_view text, std::size_t offset);

// Parses text strictly; nullopt (with the parser's message in `error`, when given) on failure.
// A text nested deeper than kMaxJsonDepth is refused with "recursion limit exceeded at line <l>
// column <c>".
std::optional<Json> parse_json(std::string_view text, std::string* error = nullptr);

// Parses text strictly and refuses an object that names a key twice (the library alone would
// silently keep the last one); nullopt on either failure or when nested too deep. Objects whose
// keys stand at `repeats_allowed_at` (the top-level object's keys are at 1) may repeat a key and
// keep its last value.
std::optional<Json> parse_json_refusing_repeated_keys(std::string_view text, int repeats_allowed_at = 0);

// The kind of each member of a top-level object, in text order (a key named twice appears twice).
using JsonTopMembers = std::vector<std::pair<std::string, Json::value_t>>;

// The text dump_compact would write for the parsed value, made while reading without building the
// value, so that a large reply costs little more than its text. The one difference: a key named
// twice in one object is written twice, where the parsed value keeps its last value at the first
// key's place (a reader of the text takes the last value all the same). nullopt (with the parser's
// message in `error`) when parse_json would refuse the text. `top_members`, when given, receives
// the members of a top-level object.
std::optional<std::string> compact_json_text(std::string_view text, std::string* error = nullptr,
                                             JsonTopMembers* top_members = nullptr);

}  // namespace brenlo
