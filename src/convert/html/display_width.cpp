/*
 * Sorts code points into zero, one or two columns by looking them up in two constant range tables.
 * Both lookups share one binary search, which needs the ranges sorted and free of overlaps.
 */
#include "convert/html/display_width.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace brenlo {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

bool in_ranges(char32_t c, const auto& ranges) {
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                   [](char32_t value, const Range& r) { return value < r.first; });
  // Only the range before the first one starting past c can hold it: for 0x4E2D the search stops
  // at 0xA000, so 0x4E00 to 0x9FFF is tested.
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

int display_width(char32_t c) {
  // Both tables start at 0x300 or later, so Latin text skips the searches.
  if (c < 0x300) return 1;
  if (in_ranges(c, kZeroWidthRanges)) return 0;
  return in_ranges(c, kWideRanges) ? 2 : 1;
}

}  // namespace brenlo
