// Code-point helpers for the converters: decoding that never fails (a bad byte reads as U+FFFD),
// encoding, Unicode white space, and the width of a character in a fixed-width text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brenlo::unicode {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct DecodedChar {
  char32_t code_point = 0;
  std::size_t length = 1;  // bytes taken; 1 for an invalid byte
  bool valid = true;
};

// The code point starting at `pos` (pos < text.size()). An invalid, overlong, surrogate or truncated
// sequence gives U+FFFD with length 1, so that decoding resumes at the next byte.
DecodedChar decode_utf8_at(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of a code point (U+FFFD for one that is not a scalar value).
void append_utf8(std::string& out, char32_t code_point);

// The text with every invalid byte replaced by U+FFFD; valid text comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// Unicode White_Space (ASCII white space, NEL, NBSP, U+3000 and the other spaces).
bool is_white_space(char32_t code_point);

// Columns a character takes in a fixed-width text: 0 for combining marks and zero-width
// characters, 2 for East Asian wide and full-width characters (CJK, kana, Hangul, full-width
// forms, most emoji), 1 otherwise.
int display_width(char32_t code_point);

}  // namespace brenlo::unicode
