// UTF-8 stepping for the search: texts are walked one code point at a time. A byte that does not
// start a valid sequence is taken as one unit of its own, so no walk ever stalls or reads past
// the end, even on a name that is not valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brenlo::search {

// Decodes the code point at `pos` (pos < text.size()) into `cp` and returns its byte length
// (1 to 4). An invalid byte gives length 1 and the code point 0xFFFD.
std::size_t decode_utf8_at(std::string_view text, std::size_t pos, char32_t& cp);

// Appends the UTF-8 form of `cp`.
void append_utf8(std::string& out, char32_t cp);

// The number of code points (Unicode scalar values) in the text.
std::size_t count_chars(std::string_view text);

// The byte length of the first `chars` code points of the text (the whole text when shorter).
std::size_t prefix_bytes(std::string_view text, std::size_t chars);

// The White_Space property of Unicode.
bool is_unicode_space(char32_t cp);

}  // namespace brenlo::search
