/*
 * Moves a single position forward through a text it does not own, so the text must outlive the
 * cursor. Typed readers decode the value at that position, while skip_value checks a value of
 * unknown kind and drops it, recursing through the same container calls that outside callers use.
 * Every container level shares one first-item flag, so items must be read in order and each value
 * consumed before the next item is asked for. A refused read may leave the position partway
 * through a value.
 */
#include "search/shard/json_cursor.h"

#include <emmintrin.h>

#include <cstring>

#include "lib/text.h"

namespace brenlo::search {

void JsonCursor::skip_space() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
    ++pos_;
  }
}

// A zero byte in the text looks like the end here; only at_end tells them apart.
char JsonCursor::peek() {
  skip_space();
  return pos_ < text_.size() ? text_[pos_] : '\0';
}

bool JsonCursor::expect(char c) {
  skip_space();
  if (pos_ >= text_.size() || text_[pos_] != c) return false;
  ++pos_;
  return true;
}

// Call it after the last value to refuse text that trails it.
bool JsonCursor::at_end() {
  skip_space();
  return pos_ == text_.size();
}

// Each digit shifts the earlier ones up by four bits: 20AC goes through 0x2, 0x20 and 0x20A to
// 0x20AC.
bool JsonCursor::read_hex4(std::uint32_t& out) {
  if (pos_ + 4 > text_.size()) return false;
  out = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_digit_value(text_[pos_++]);
    if (digit < 0) return false;
    out = (out << 4) | static_cast<std::uint32_t>(digit);
  }
  return true;
}

bool JsonCursor::read_string(std::string& out) {
  out.clear();
  return append_string(out);
}

// On failure `out` keeps whatever was decoded before the fault.
bool JsonCursor::append_string(std::string& out) {
  if (!expect('"')) return false;
  for (;;) {
    // Copy the run up to the next quote, backslash or control character in one piece; sixteen
    // bytes are looked at a time.
    std::size_t run = pos_;
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // Subtracting 0x1F with unsigned saturation turns exactly the bytes 0x00 to 0x1F into zero:
    // 0x20 becomes 1, and a UTF-8 byte such as 0xC3 becomes 0xA4. A signed comparison would take
    // bytes from 0x80 up for negative numbers and stop at them.
    const __m128i below_space = _mm_set1_epi8(0x1F);
    // Only whole blocks inside the text are loaded; the byte loop below handles the last 15 bytes
    // or fewer.
    while (run + 16 <= text_.size()) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + run));
      const __m128i special = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
          _mm_cmpeq_epi8(_mm_subs_epu8(block, below_space), _mm_setzero_si128()));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
      if (mask != 0) {
        // Bit i of the mask stands for byte i, so the lowest set bit is the first special byte:
        // mask 0b101000 moves the run on by 3.
        run += static_cast<std::size_t>(__builtin_ctz(mask));
        break;
      }
      run += 16;
    }
    while (run < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[run]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++run;
    }
    out.append(text_.data() + pos_, run - pos_);
    pos_ = run;
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_++];
    if (c == '"') return true;
    if (c != '\\' || pos_ >= text_.size()) return false;  // a raw control character
    const char escape = text_[pos_++];
    switch (escape) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        std::uint32_t unit = 0;
        if (!read_hex4(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a lone trailing surrogate
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          std::uint32_t low = 0;
          if (pos_ + 2 > text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') return false;
          pos_ += 2;
          if (!read_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, unit);
        break;
      }
      default: return false;
    }
  }
}

bool JsonCursor::read_u64(std::uint64_t& out) {
  skip_space();
  const std::size_t start = pos_;
  std::uint64_t value = 0;
  while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
    const std::uint64_t digit = static_cast<std::uint64_t>(text_[pos_] - '0');
    // Tested before multiplying, since the product would wrap silently. With value
    // 1844674407370955161, digit 5 gives exactly UINT64_MAX and passes, while digit 6 lowers the
    // bound to ...160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
    ++pos_;
  }
  const std::size_t digits = pos_ - start;
  // A sign or a letter leaves no digits. A lone 0 is accepted, 007 is not.
  if (digits == 0 || (digits > 1 && text_[start] == '0')) return false;
  // A fraction or an exponent makes it no integer.
  if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) return false;
  out = value;
  return true;
}

bool JsonCursor::read_u32(std::uint32_t& out) {
  std::uint64_t value = 0;
  if (!read_u64(value) || value > UINT32_MAX) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

bool JsonCursor::read_bool(bool& out) {
  skip_space();
  // pos_ never passes the end of the text, so substr cannot throw; at the end it gives an empty
  // view, which matches nothing.
  if (text_.substr(pos_).starts_with("true")) {
    pos_ += 4;
    out = true;
    return true;
  }
  if (text_.substr(pos_).starts_with("false")) {
    pos_ += 5;
    out = false;
    return true;
  }
  return false;
}

// A refusal moves past white space only, so the caller can still read the value with another
// reader.
bool JsonCursor::read_null() {
  skip_space();
  if (!text_.substr(pos_).starts_with("null")) return false;
  pos_ += 4;
  return true;
}

// Does not skip white space itself: skip_value has done so through peek. No range applies, as the
// digits are checked but never converted.
bool JsonCursor::skip_number() {
  if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
  const std::size_t start = pos_;
  while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
  // `start` lies after the sign, so -01 is refused like 01.
  if (pos_ == start || (pos_ - start > 1 && text_[start] == '0')) return false;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    // Steps over the point and remembers where the fraction starts, so that "1." with no digit
    // after it is refused.
    const std::size_t fraction = ++pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    if (pos_ == fraction) return false;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    const std::size_t exponent = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    if (pos_ == exponent) return false;
  }
  return true;
}

bool JsonCursor::skip_value() {
  bool ok = true;
  std::string scratch;
  switch (peek()) {
    // Strings are decoded in full, so a bad escape is refused even in a value nobody wants.
    case '"': return read_string(scratch);
    case '{':
      // The result can be ignored: peek has just seen this bracket.
      begin_object();
      while (next_member(scratch, ok)) {
        if (!skip_value()) return false;
      }
      // The loop ends both at the closing bracket and on malformed input; `ok` tells which.
      return ok;
    case '[':
      begin_array();
      while (next_element(ok)) {
        if (!skip_value()) return false;
      }
      return ok;
    case 't':
    case 'f': {
      bool ignored = false;
      return read_bool(ignored);
    }
    case 'n': return read_null();
    // The end of the text also lands here and fails for want of a digit.
    default: return skip_number();
  }
}

bool JsonCursor::begin_container(char open) {
  if (!expect(open)) return false;
  first_item_ = true;
  return true;
}

bool JsonCursor::next_item(char close, bool& ok) {
  // One flag serves every level: a nested container always ends with the flag cleared, which is
  // the right state for its parent (which then holds at least one item).
  skip_space();
  // Looked for before the comma, so that an empty container is accepted.
  if (pos_ < text_.size() && text_[pos_] == close) {
    ++pos_;
    first_item_ = false;
    return false;
  }
  // In [1,2] the first call needs no comma and the second consumes one. After [1, the next call
  // still answers true on a bracket, and reading the value then refuses it. `ok` is only ever
  // cleared, so callers must start it as true.
  if (!first_item_ && !expect(',')) return ok = false;
  first_item_ = false;
  return true;
}

bool JsonCursor::begin_object() { return begin_container('{'); }

// Leaves the cursor just after the colon; the caller must read or skip the value before calling
// again.
bool JsonCursor::next_member(std::string& key, bool& ok) {
  if (!next_item('}', ok)) return false;
  if (!read_string(key) || !expect(':')) return ok = false;
  return true;
}

bool JsonCursor::begin_array() { return begin_container('['); }

bool JsonCursor::next_element(bool& ok) { return next_item(']', ok); }

}  // namespace brenlo::search
