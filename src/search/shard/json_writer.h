// Pieces of compact JSON text for the index files, written straight into a buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brenlo::search {

// A JSON string: quote and backslash escaped, control characters as \b \f \n \r \t or \u00XX,
// every other byte (UTF-8 included) as it is.
void append_json_string(std::string& out, std::string_view text);

// An unsigned integer in plain decimal.
void append_json_u64(std::string& out, std::uint64_t value);

}  // namespace brenlo::search
