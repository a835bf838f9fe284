// Case folding for case-insensitive search. Every code point is folded on its own (Unicode simple
// case folding: "A" and "a" fold alike, and so do "Σ", "σ" and the final "ς"), so the folded form
// of a text is the concatenation of the folded forms of its pieces. That is what makes a line
// always match a keyword taken from it, and lets the token index reason about substrings.
#pragma once

#include <string>
#include <string_view>

namespace brenlo::search {

char32_t fold_code_point(char32_t cp);

// Appends the folded form of `text` to `out`. Invalid bytes are copied unchanged.
void append_folded(std::string_view text, std::string& out);

std::string fold_text(std::string_view text);

// True when folding the text changes ASCII letters only, so that comparing it against a folded
// keyword needs no more than ASCII case-insensitive byte comparison.
bool folds_as_ascii(std::string_view text);

}  // namespace brenlo::search
