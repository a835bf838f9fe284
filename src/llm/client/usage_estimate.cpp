/*
 * Walks the text one decoded character at a time and rounds only the final sum of weights.
 */
#include "llm/client/usage_estimate.h"

#include <algorithm>
#include <cmath>

#include "lib/text.h"

namespace brenlo {
namespace {

bool counts_as_one_token(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF);
}

}  // namespace

std::uint64_t estimate_tokens(std::string_view text) {
  if (text.empty()) return 0;
  double weight = 0.0;
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedChar character = decode_utf8_at(text, pos);
    weight += counts_as_one_token(character.code_point) ? 1.0 : 0.25;
    pos += character.length;
  }
  // "abc" weighs 0.75 and counts as 1; two kana and one Latin letter weigh 2.25 and count as 3.
  return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(weight)));
}

}  // namespace brenlo
