#include "search/matcher/case_fold.h"

#include <emmintrin.h>
#include <unicode/uchar.h>

#include <cstdint>

#include "lib/text.h"

namespace brenlo::search {
namespace {

// Blocks known to have no case at all: folding is skipped for them (CJK text is most of a
// Chinese note).
bool is_caseless_block(char32_t cp) {
  return (cp >= 0x3000 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

// Whether each of the sixteen bytes is ASCII (00-7F), a continuation byte (80-BF), a lead byte
// from E3 to E9, or the lead byte EF of a full-width form EF BC or EF BD other than the capitals
// EF BC A1 to EF BC BA (see folds_as_ascii); bytes are compared as signed bytes. The two bytes
// after the block are read too.
bool quiet_block(const unsigned char* at) {
  const auto load = [](const unsigned char* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); };
  const auto bytes_equal = [](__m128i block, unsigned char value) {
    return _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(value)));
  };
  const __m128i block = load(at);
  const __m128i next = load(at + 1);
  const __m128i after = load(at + 2);
  const __m128i ascii = _mm_cmpgt_epi8(block, _mm_set1_epi8(-1));
  const __m128i continuation = _mm_cmplt_epi8(block, _mm_set1_epi8(-64));
  const __m128i cjk_lead =
      _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(-30)), _mm_cmplt_epi8(block, _mm_set1_epi8(-22)));
  const __m128i capital = _mm_and_si128(
      bytes_equal(next, 0xBC), _mm_and_si128(_mm_cmpgt_epi8(after, _mm_set1_epi8(static_cast<char>(0xA0))),
                                             _mm_cmplt_epi8(after, _mm_set1_epi8(static_cast<char>(0xBB)))));
  const __m128i full_width = _mm_andnot_si128(
      capital, _mm_and_si128(bytes_equal(block, 0xEF), _mm_or_si128(bytes_equal(next, 0xBC), bytes_equal(next, 0xBD))));
  const __m128i quiet = _mm_or_si128(_mm_or_si128(ascii, continuation), _mm_or_si128(cjk_lead, full_width));
  return _mm_movemask_epi8(quiet) == 0xFFFF;
}

}  // namespace

char32_t fold_code_point(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  if (is_caseless_block(cp)) return cp;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT));
}

void append_folded(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte));
      ++pos;
      continue;
    }
    const DecodedChar decoded = decode_utf8_at(text, pos);
    if (!decoded.valid) {
      out.push_back(text[pos]);  // an invalid byte stays as it is
    } else {
      const char32_t folded = fold_code_point(decoded.code_point);
      if (folded == decoded.code_point) out.append(text.substr(pos, decoded.length));
      else append_utf8(out, folded);
    }
    pos += decoded.length;
  }
}

std::string fold_text(std::string_view text) {
  std::string out;
  append_folded(text, out);
  return out;
}

bool folds_as_ascii(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t pos = 0;
  while (pos < size) {
    // Sixteen bytes at a time while each is ASCII, a continuation byte or a lead byte of the
    // caseless sequences below: such bytes hold no code point that folds beyond ASCII, whether or
    // not the block starts or ends inside a character.
    if (pos + 18 <= size && quiet_block(bytes + pos)) {
      pos += 16;
      continue;
    }
    const unsigned char lead = bytes[pos];
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    // Lead bytes E3 to E9 start U+3000 to U+9FFF (CJK, kana): no case. Most of a Chinese note.
    if (lead >= 0xE3 && lead <= 0xE9 && pos + 2 < size && (bytes[pos + 1] & 0xC0) == 0x80 &&
        (bytes[pos + 2] & 0xC0) == 0x80) {
      pos += 3;
      continue;
    }
    // EF BC and EF BD start U+FF00 to U+FF7F, the full-width forms of Chinese punctuation: only
    // the capitals U+FF21 to U+FF3A (EF BC A1 to EF BC BA) fold.
    if (lead == 0xEF && pos + 2 < size && (bytes[pos + 1] == 0xBC || bytes[pos + 1] == 0xBD) &&
        (bytes[pos + 2] & 0xC0) == 0x80) {
      if (bytes[pos + 1] == 0xBC && bytes[pos + 2] >= 0xA1 && bytes[pos + 2] <= 0xBA) return false;
      pos += 3;
      continue;
    }
    const DecodedChar decoded = decode_utf8_at(text, pos);
    if (decoded.valid && fold_code_point(decoded.code_point) != decoded.code_point) return false;
    pos += decoded.length;
  }
  return true;
}

}  // namespace brenlo::search
