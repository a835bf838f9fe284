// Pieces of compact JSON text written straight into a buffer, for large documents (the search's
// index files, the vault analysis) where building a Json value first would cost more than the
// writing. The pieces are byte for byte what dump_compact writes for valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brenlo {

// A JSON string: quote and backslash escaped, control characters as \b \f \n \r \t or \u00XX,
// every other byte (UTF-8 included) as it is.
void append_json_string(std::string& out, std::string_view text);

// The bytes append_json_string would write for `text`, counted without writing them.
std::size_t json_string_size(std::string_view text);

// An unsigned integer in plain decimal.
void append_json_u64(std::string& out, std::uint64_t value);

}  // namespace brenlo
