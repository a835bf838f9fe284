/*
 * Decodes and encodes UTF-8 and classifies code points by white space and column width.
 * decode_utf8_at is the strict base: it moves on by at least one byte even on bad input, which
 * lets loops such as the one in utf8_lossy end. Widths come from two sorted range tables searched
 * by in_ranges. Nothing here keeps state between calls.
 */
#include "convert/html/unicode_text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace brenlo::unicode {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct Range {
  char32_t first;
  char32_t last;
};

// Finds the first range that begins after c; only the range before it can hold c. This needs
// ranges that are sorted and do not overlap. For U+3040 in the wide table, the range before ends
// at U+303E, so the answer is false.
bool in_ranges(char32_t c, const auto& ranges) {
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                   [](char32_t value, const Range& r) { return value < r.first; });
  return it != ranges.begin() && c <= std::prev(it)->last;
}

// Sorted; the common East Asian Wide and Fullwidth blocks and the emoji blocks.
constexpr std::array<Range, 20> kWideRanges{{
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
}};

// Sorted; combining marks and zero-width format characters.
constexpr std::array<Range, 9> kZeroWidthRanges{{
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x200B, 0x200F}, {0x2028, 0x202E},
    {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF},
}};

}  // namespace

DecodedChar decode_utf8_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return {kReplacementCharacter, 1, false};
  }
  // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
  // is not read past it.
  if (pos + length > text.size()) return {kReplacementCharacter, 1, false};
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(pos + i))) return {kReplacementCharacter, 1, false};
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  // Indexed by sequence length: the smallest code point that needs that many bytes. C0 AF decodes
  // to 0x2F, below 0x80, and is refused as overlong.
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return {kReplacementCharacter, 1, false};
  }
  return {cp, length, true};
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+4E2D becomes E4 B8 AD: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const DecodedChar decoded = decode_utf8_at(bytes, pos);
    // Each bad byte gets its own replacement, so a trailing E4 B8 gives two. A replacement takes
    // three bytes, so the output can outgrow the reserved size.
    if (decoded.valid) out.append(bytes.substr(pos, decoded.length));
    else append_utf8(out, kReplacementCharacter);
    pos += decoded.length;
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

int display_width(char32_t c) {
  // Both tables begin at or above U+0300, so this shortcut skips two searches for Latin text;
  // control characters count one column too.
  if (c < 0x300) return 1;
  if (in_ranges(c, kZeroWidthRanges)) return 0;
  return in_ranges(c, kWideRanges) ? 2 : 1;
}

}  // namespace brenlo::unicode
