#include "search/matcher/substring.h"

#include <emmintrin.h>
#include <string.h>

namespace brenlo::search {
namespace {

bool is_lower_letter(unsigned char c) { return c >= 'a' && c <= 'z'; }

unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool equal_nocase(const char* hay, std::string_view needle) {
  for (std::size_t i = 0; i < needle.size(); ++i) {
    if (lower(static_cast<unsigned char>(hay[i])) != static_cast<unsigned char>(needle[i])) {
      return false;
    }
  }
  return true;
}

// Sixteen-byte mask of the positions whose byte equals `c` (ignoring case when `c` is a letter).
struct ByteProbe {
  __m128i value;
  __m128i fold;  // 0x20 for letters (lower-case differs from upper-case in that bit only), else 0

  explicit ByteProbe(unsigned char c)
      : value(_mm_set1_epi8(static_cast<char>(c))),
        fold(_mm_set1_epi8(is_lower_letter(c) ? 0x20 : 0)) {}

  __m128i match(const char* at) const {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_cmpeq_epi8(_mm_or_si128(block, fold), value);
  }
};

}  // namespace

std::size_t find_exact(std::string_view haystack, std::string_view needle, std::size_t from) {
  if (from > haystack.size()) return kNotFound;
  if (needle.empty()) return from;
  const void* found = ::memmem(haystack.data() + from, haystack.size() - from, needle.data(),
                               needle.size());
  if (found == nullptr) return kNotFound;
  return static_cast<std::size_t>(static_cast<const char*>(found) - haystack.data());
}

std::size_t find_ascii_nocase(std::string_view haystack, std::string_view needle,
                              std::size_t from) {
  if (from > haystack.size()) return kNotFound;
  const std::size_t n = needle.size();
  if (n == 0) return from;
  if (haystack.size() - from < n) return kNotFound;
  // Compare two bytes of the needle (the last one, and the first, or the second when the first is a
  // UTF-8 lead byte, which Chinese text is full of) at sixteen start positions at once, and check
  // the whole needle only where both agree.
  const std::size_t probe = (n > 2 && static_cast<unsigned char>(needle[0]) >= 0xC0) ? 1 : 0;
  const ByteProbe first(static_cast<unsigned char>(needle[probe]));
  const ByteProbe last(static_cast<unsigned char>(needle.back()));
  const char* base = haystack.data();
  const std::size_t last_start = haystack.size() - n;  // the last position a match may start at
  std::size_t pos = from;
  while (pos + 16 <= last_start + 1) {
    const __m128i both = _mm_and_si128(first.match(base + pos + probe), last.match(base + pos + n - 1));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(both));
    while (mask != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (equal_nocase(base + pos + bit, needle)) return pos + bit;
      mask &= mask - 1;
    }
    pos += 16;
  }
  for (; pos <= last_start; ++pos) {
    if (equal_nocase(base + pos, needle)) return pos;
  }
  return kNotFound;
}

}  // namespace brenlo::search
