// The terms of a question for lexical retrieval: lower-cased ASCII words (letters and digits) and,
// from each run of CJK characters (Hangul syllables, kana, CJK ideographs and extension A), every
// adjacent pair, or the single character of a one-character run. Any other character separates
// terms. No minimum length, no stop words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brenlo {

// Sorted by bytes, without duplicates; empty when the question holds no term.
std::vector<std::string> extract_query_terms(std::string_view question);

// Appends the terms of a CJK run (its adjacent pairs, or the one character) and empties it.
void push_cjk_terms(std::vector<std::string>& run, std::vector<std::string>& terms);

}  // namespace brenlo
