#include "search/matcher/substring.h"

#include <immintrin.h>
#include <string.h>

#include <cstdint>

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

// The two needle bytes compared at every start position: the last byte, and the first, or the
// second when the first is a UTF-8 lead byte (Chinese text is full of those).
struct NeedleProbe {
  std::size_t offset;
  unsigned char first;
  unsigned char last;

  explicit NeedleProbe(std::string_view needle)
      : offset((needle.size() > 2 && static_cast<unsigned char>(needle[0]) >= 0xC0) ? 1 : 0),
        first(static_cast<unsigned char>(needle[offset])),
        last(static_cast<unsigned char>(needle.back())) {}
};

unsigned movemask(__m128i mask) { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }

// The first start position `pos + bit` of the set bits of `mask` where the whole needle matches.
std::size_t check_candidates(const char* base, std::size_t pos, std::uint32_t mask, std::string_view needle) {
  while (mask != 0) {
    const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
    if (equal_nocase(base + pos + bit, needle)) return pos + bit;
    mask &= mask - 1;
  }
  return kNotFound;
}

bool has_avx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

// Thirty-two start positions at a time while a whole block fits; advances `pos` past the blocks
// searched. Answers the match, or kNotFound when the blocks held none.
__attribute__((target("avx2"))) std::size_t find_wide(const char* base, std::size_t last_start,
                                                      std::string_view needle, const NeedleProbe& probe,
                                                      std::size_t& pos) {
  // As ByteProbe: a letter is compared with the 0x20 bit of the haystack's byte set.
  const __m256i first = _mm256_set1_epi8(static_cast<char>(probe.first));
  const __m256i first_fold = _mm256_set1_epi8(is_lower_letter(probe.first) ? 0x20 : 0);
  const __m256i last = _mm256_set1_epi8(static_cast<char>(probe.last));
  const __m256i last_fold = _mm256_set1_epi8(is_lower_letter(probe.last) ? 0x20 : 0);
  const std::size_t n = needle.size();
  for (; pos + 32 <= last_start + 1; pos += 32) {
    const char* start = base + pos;
    const __m256i first_block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start + probe.offset));
    const __m256i last_block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start + n - 1));
    const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(first_block, first_fold), first),
                                          _mm256_cmpeq_epi8(_mm256_or_si256(last_block, last_fold), last));
    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(both));
    if (const std::size_t found = check_candidates(base, pos, mask, needle); found != kNotFound) return found;
  }
  return kNotFound;
}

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
  // The probe's two bytes are compared at 32 (with AVX2) or 16 start positions at once; the whole
  // needle is checked only where both agree.
  const NeedleProbe probe(needle);
  const char* base = haystack.data();
  const std::size_t last_start = haystack.size() - n;  // the last position a match may start at
  std::size_t pos = from;
  if (has_avx2()) {
    const std::size_t found = find_wide(base, last_start, needle, probe, pos);
    if (found != kNotFound) return found;
  }
  const ByteProbe first(probe.first);
  const ByteProbe last(probe.last);
  while (pos + 16 <= last_start + 1) {
    const __m128i both = _mm_and_si128(first.match(base + pos + probe.offset), last.match(base + pos + n - 1));
    if (const std::size_t found = check_candidates(base, pos, movemask(both), needle); found != kNotFound) {
      return found;
    }
    pos += 16;
  }
  for (; pos <= last_start; ++pos) {
    if (equal_nocase(base + pos, needle)) return pos;
  }
  return kNotFound;
}

}  // namespace brenlo::search
