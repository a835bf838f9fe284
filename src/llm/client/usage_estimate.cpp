#include "llm/client/usage_estimate.h"

#include <algorithm>
#include <cmath>

namespace brenlo {
namespace {

struct Character {
  char32_t code_point = 0;  // 0xFFFD for a byte that starts no valid sequence
  std::size_t length = 1;
};

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character at `pos`. Only its code point's range matters here, so overlong forms are not
// refused; a broken sequence advances by one byte.
Character character_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 1;
  char32_t code_point = lead;
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0x80) {
    return {0xFFFD, 1};
  }
  if (pos + length > text.size()) return {0xFFFD, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation(byte)) return {0xFFFD, 1};
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return {code_point, length};
}

bool counts_as_one_token(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF);
}

}  // namespace

std::uint64_t estimate_tokens(std::string_view text) {
  if (text.empty()) return 0;
  double weight = 0.0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Character character = character_at(text, pos);
    weight += counts_as_one_token(character.code_point) ? 1.0 : 0.25;
    pos += character.length;
  }
  return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(weight)));
}

}  // namespace brenlo
