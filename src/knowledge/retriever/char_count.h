// Walking UTF-8 text by characters (Unicode scalar values), for query terms and the retrieval
// budget. A character is a lead byte with the continuation bytes that follow it, as the rest of
// the program counts them; a stray continuation byte at the start counts as one character.
#pragma once

#include <cstddef>
#include <string_view>

namespace brenlo {

// The byte length of the character starting at `text[at]`, 1 to 4.
std::size_t utf8_char_length(std::string_view text, std::size_t at);

std::size_t count_chars(std::string_view text);

// The first `count` characters of the text (all of it when it has fewer).
std::string_view head_chars(std::string_view text, std::size_t count);

}  // namespace brenlo
