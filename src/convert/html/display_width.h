// The width of a character in a fixed-width text, for wrapping and aligning converted text.
#pragma once

namespace brenlo {

// Columns a character takes in a fixed-width text: 0 for combining marks and zero-width
// characters, 2 for East Asian wide and full-width characters (CJK, kana, Hangul, full-width
// forms, most emoji), 1 otherwise.
int display_width(char32_t code_point);

}  // namespace brenlo
