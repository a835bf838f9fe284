// Small text helpers shared by every module.
#pragma once

#include <string>
#include <string_view>

namespace brenlo {

// Removes leading and trailing Unicode white space (U+3000, NBSP, line breaks and the rest).
// Invalid UTF-8 bytes are kept as they are.
std::string_view trim_unicode(std::string_view text);

// Lower-cases A-Z only; every other byte is kept.
std::string ascii_lower(std::string_view text);

// True when the bytes are well-formed UTF-8; quick over long ASCII runs and common CJK text.
bool is_valid_utf8(std::string_view text);

// The value of a hexadecimal digit (either case), or -1 for any other character.
int hex_digit_value(char c);

// The last `count` characters (code points) of a text, in their order.
std::string tail_chars(std::string_view text, std::size_t count);

}  // namespace brenlo
