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

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not copied yet
  std::size_t i = 0;
  while (i < text.size()) {
    // Most text needs no escape: skip it eight bytes at a time.
    if (i + 8 <= text.size()) {
      std::uint64_t block = 0;
      std::memcpy(&block, text.data() + i, sizeof block);
      if (!needs_escape(block)) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = static_cast<unsigned char>(text[i++]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - 1 - run);
    run = i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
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
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size()) {
      std::uint64_t block = 0;
      std::memcpy(&block, text.data() + i, sizeof block);
      if (!needs_escape(block)) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = static_cast<unsigned char>(text[i++]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // A two-byte escape, or \u00XX for the other control characters.
    switch (c) {
      case '"': case '\\': case '\b': case '\f': case '\n': case '\r': case '\t': size += 1; break;
      default: size += 5;
    }
  }
  return size;
}

void append_json_u64(std::string& out, std::uint64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace brenlo
