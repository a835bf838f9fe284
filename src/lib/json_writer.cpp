#include "lib/json_writer.h"

#include <charconv>
#include <cstring>

namespace brenlo {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether one of the eight bytes is a control character, a quote or a backslash: the bytes
// that need escaping. A byte with its high bit set (UTF-8) never counts.
bool needs_escape(std::uint64_t bytes) {
  const auto has_zero_byte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighBits; };
  const std::uint64_t below_space = (bytes - kOnes * 0x20) & ~bytes & kHighBits;
  return (below_space | has_zero_byte(bytes ^ (kOnes * '"')) | has_zero_byte(bytes ^ (kOnes * '\\'))) != 0;
}

// The first byte at or after `i` that needs escaping, or text.size(). Most text needs no escape:
// it is passed over eight bytes at a time.
std::size_t next_escaped_byte(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    if (i + 8 <= text.size()) {
      std::uint64_t block = 0;
      std::memcpy(&block, text.data() + i, sizeof block);
      if (!needs_escape(block)) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '\\') return i;
    ++i;
  }
  return text.size();
}

// The two-byte escape of a byte that needs escaping; empty for the control characters written
// as \u00XX.
std::string_view short_escape(unsigned char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return {};
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not copied yet
  for (std::size_t i = next_escaped_byte(text, 0); i < text.size(); i = next_escaped_byte(text, run)) {
    out.append(text.data() + run, i - run);
    run = i + 1;
    const auto c = static_cast<unsigned char>(text[i]);
    if (const std::string_view escape = short_escape(c); !escape.empty()) {
      out += escape;
    } else {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

std::size_t json_string_size(std::string_view text) {
  std::size_t size = text.size() + 2;
  for (std::size_t i = next_escaped_byte(text, 0); i < text.size(); i = next_escaped_byte(text, i + 1)) {
    size += short_escape(static_cast<unsigned char>(text[i])).empty() ? 5 : 1;
  }
  return size;
}

void append_json_u64(std::string& out, std::uint64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace brenlo
