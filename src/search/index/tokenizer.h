// Tokens of the token index: the text is folded (case_fold.h) and walked character by character;
// a run of ASCII letters and digits is one token; a run of CJK characters gives the character
// itself when it stands alone, else every overlapping pair; anything else separates tokens.
// "Note中文检索x2" gives note, 中文, 文检, 检索, x2.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brenlo::search {

std::vector<std::string> tokenize(std::string_view text);

}  // namespace brenlo::search
