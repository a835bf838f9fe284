// Line breaking for the plain text that the HTML renderer writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brenlo {

// Breaks a paragraph into lines of at most `width` columns (wide CJK characters count two).
// Spaces (U+0020) are break opportunities and vanish at a break; a line may also break before or
// after a wide character, except before closing punctuation. A word wider than a line is cut.
// No-break spaces (U+00A0) hold words together and come out as plain spaces. `width` >= 2.
std::vector<std::string> wrap_text(std::string_view paragraph, int width);

// Columns the text takes (see display_width).
int text_width(std::string_view text);

}  // namespace brenlo
