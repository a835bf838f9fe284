/*
 * Decodes, encodes and measures UTF-8 one code point at a time. Counting steps through the strict
 * decoder, while prefix measuring uses a lighter check that does not look at the decoded value;
 * the two agree on valid text. No state is kept between calls.
 */
#include "search/matcher/utf8.h"

#include <cstdint>

namespace brenlo::search {

std::size_t decode_utf8_at(std::string_view text, std::size_t pos, char32_t& cp) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  // The lead byte's high bits give the length and its low bits start the value: C3 A9 starts with
  // 3, then (3 << 6) | 0x29 gives 0xE9.
  std::size_t len = 0;
  char32_t value = 0;
  if ((lead & 0xE0) == 0xC0) {
    len = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4;
    value = lead & 0x07;
  } else {
    cp = 0xFFFD;
    return 1;
  }
  // A sequence cut off by the end of the text counts as one invalid byte, before anything past the
  // end is read.
  if (pos + len > text.size()) {
    cp = 0xFFFD;
    return 1;
  }
  for (std::size_t i = 1; i < len; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      cp = 0xFFFD;
      return 1;
    }
    value = (value << 6) | (byte(pos + i) & 0x3F);
  }
  // Indexed by length: the smallest value that needs that many bytes. C0 80 decodes to 0, below
  // 0x80, so it is refused as overlong; surrogates and values above 0x10FFFF are refused too.
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kMinimum[len] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    cp = 0xFFFD;
    return 1;
  }
  cp = value;
  return len;
}

// For example, 0x20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, that is E2
// 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  char32_t cp = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) pos += decode_utf8_at(text, pos, cp);
  return count;
}

std::size_t prefix_bytes(std::string_view text, std::size_t chars) {
  // Sequences are measured by their lead byte and continuation bits only, which is exact for valid
  // text (what snippets are cut from); anything else is one byte, as decode_utf8_at takes it.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < chars && pos < size; ++taken) {
    const unsigned char lead = bytes[pos];
    std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // Must come before the loop below, which reads up to bytes[pos + len - 1].
    if (pos + len > size) len = 1;
    for (std::size_t i = 1; i < len; ++i) {
      if ((bytes[pos + i] & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    }
    pos += len;
  }
  return pos;
}

// The zero-width space, 0x200B, lies just past the 0x2000 to 0x200A range and is no space here.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace brenlo::search
