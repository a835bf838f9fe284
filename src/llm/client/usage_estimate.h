// A token count guessed from text, for providers that report none: a character of the scripts
// that tokenise about one token per character (kana, CJK ideographs of the basic block and
// extension A, Hangul syllables) weighs 1, every other character a quarter.
#pragma once

#include <cstdint>
#include <string_view>

namespace brenlo {

// 0 for the empty text; otherwise the weights of its characters (Unicode scalar values) summed
// and rounded up, at least 1. A byte that starts no valid UTF-8 sequence counts as one character.
std::uint64_t estimate_tokens(std::string_view text);

}  // namespace brenlo
