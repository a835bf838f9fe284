#include "lib/text.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace brenlo {
namespace {

// The position of the first byte from `pos` on that is not ASCII (text.size() when there is none),
// found eight bytes at a time.
std::size_t skip_ascii(std::string_view text, std::size_t pos) {
  for (; pos + 8 <= text.size(); pos += 8) {
    std::uint64_t block = 0;
    std::memcpy(&block, text.data() + pos, 8);
    if ((block & 0x8080808080808080ULL) != 0) break;
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  return pos;
}

// True when text[at] is "%" followed by two hexadecimal digits.
bool is_percent_escape(std::string_view text, std::size_t at) {
  return text[at] == '%' && at + 2 < text.size() && hex_digit_value(text[at + 1]) >= 0 &&
         hex_digit_value(text[at + 2]) >= 0;
}

// Lead bytes of three-byte sequences that need no more than their bit patterns checked: E1 to EC
// and EE to EF start U+1000 to U+CFFF and U+E000 to U+FFFF (CJK and its full-width punctuation
// among them), where no overlong form and no surrogate lies. E0 and ED are left out.
bool is_plain_three_byte_lead(unsigned char byte) { return byte >= 0xE1 && byte <= 0xEF && byte != 0xED; }

// The bytes of a sixteen-byte block as bit masks: ASCII, continuation bytes, and plain three-byte
// leads (as above); compared as signed bytes.
struct Utf8BlockClasses {
  unsigned ascii;
  unsigned continuation;
  unsigned lead;
};

Utf8BlockClasses classify_utf8_block(const char* at) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i continuation = _mm_cmplt_epi8(block, _mm_set1_epi8(static_cast<char>(0xC0)));
  const __m128i in_lead_range = _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(static_cast<char>(0xE0))),
                                              _mm_cmplt_epi8(block, _mm_set1_epi8(static_cast<char>(0xF0))));
  const __m128i lead = _mm_andnot_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(0xED))), in_lead_range);
  const auto ascii = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(block, _mm_set1_epi8(-1))));
  return {ascii, static_cast<unsigned>(_mm_movemask_epi8(continuation)),
          static_cast<unsigned>(_mm_movemask_epi8(lead))};
}

// From `pos`, the start of a code point: passes over the sixteen-byte blocks made only of ASCII
// and of whole plain three-byte sequences, which are valid, and answers the start of the first
// code point not passed over (a sequence may run from one block into the next). The first and
// second bytes after each lead must be continuation bytes, and no other byte may be one.
std::size_t skip_plain_utf8_blocks(std::string_view text, std::size_t pos) {
  unsigned carried = 0;  // continuation bytes due at the start of the block, as a mask
  std::size_t sequence_start = pos;
  for (; pos + 16 <= text.size(); pos += 16) {
    const Utf8BlockClasses classes = classify_utf8_block(text.data() + pos);
    const unsigned due = ((classes.lead << 1) | (classes.lead << 2) | carried) & 0xFFFF;
    if ((classes.ascii | classes.continuation | classes.lead) != 0xFFFF || classes.continuation != due) break;
    carried = ((classes.lead >> 15) & 1) * 3 | ((classes.lead >> 14) & 1);
    // A lead among the last two bytes starts a sequence that runs into the next block.
    sequence_start = pos + 16 - ((classes.lead >> 15) & 1 ? 1 : (classes.lead >> 14) & 1 ? 2 : 0);
  }
  return carried == 0 ? pos : sequence_start;
}

}  // namespace

DecodedChar decode_utf8_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  constexpr DecodedChar kInvalid{kReplacementCharacter, 1, false};
  std::uint8_t length = 0;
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
    return kInvalid;
  }
  if (pos + length > text.size()) return kInvalid;
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_utf8_continuation(text[pos + i])) return kInvalid;
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
  return {cp, length, true};
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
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

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    pos = skip_plain_utf8_blocks(text, pos);
    // One block's worth, at least, is checked a code point at a time before blocks are tried again.
    const std::size_t stop = std::min(text.size(), pos + 16);
    while (pos < stop) {
      const auto lead = static_cast<unsigned char>(text[pos]);
      if (lead < 0x80) {
        pos = skip_ascii(text, pos);
        continue;
      }
      if (is_plain_three_byte_lead(lead) && pos + 2 < text.size() && is_utf8_continuation(text[pos + 1]) &&
          is_utf8_continuation(text[pos + 2])) {
        pos += 3;
        continue;
      }
      const DecodedChar decoded = decode_utf8_at(text, pos);
      if (!decoded.valid) return false;
      pos += decoded.length;
    }
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const DecodedChar decoded = decode_utf8_at(bytes, pos);
    if (decoded.valid) out.append(bytes.substr(pos, decoded.length));
    else append_utf8(out, kReplacementCharacter);
    pos += decoded.length;
  }
  return out;
}

bool is_ascii(std::string_view text) { return skip_ascii(text, 0) == text.size(); }

std::size_t count_chars(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !is_utf8_continuation(c); }));
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t taken = 0; end < text.size(); ++end) {
    if (!is_utf8_continuation(text[end]) && taken++ == count) break;
  }
  return text.substr(0, end);
}

std::string tail_chars(std::string_view text, std::size_t count) {
  std::size_t start = text.size();
  std::size_t taken = 0;
  while (start > 0 && taken < count) {
    --start;
    if (!is_utf8_continuation(text[start])) ++taken;
  }
  return std::string(text.substr(start));
}

std::string truncate_chars(std::string_view text, std::size_t count) {
  const std::string_view head = first_chars(text, count);
  return head.size() == text.size() ? std::string(text) : std::string(head) + "\u2026";
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const DecodedChar decoded = decode_utf8_at(text, begin);
    if (!decoded.valid || !is_unicode_space(decoded.code_point)) break;
    begin += decoded.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && is_utf8_continuation(text[start]) && end - start < 4) --start;
    const DecodedChar decoded = decode_utf8_at(text, start);
    if (!decoded.valid || decoded.length != end - start || !is_unicode_space(decoded.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string unicode_lower(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                            status);
  return U_SUCCESS(status) ? out : std::string(text);
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_percent_escape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0xF]);
}

std::string percent_decode(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_percent_escape(text, i)) {
      bytes.push_back(static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return bytes;
}

std::string percent_decode_text(std::string_view text) {
  std::string bytes = percent_decode(text);
  // Bytes as long as the text decoded no escape: they are the text itself.
  return bytes.size() == text.size() || is_valid_utf8(bytes) ? bytes : std::string(text);
}

bool has_only_whole_percent_escapes(std::string_view text) {
  for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 3)) {
    if (!is_percent_escape(text, at)) return false;
  }
  return true;
}

}  // namespace brenlo
