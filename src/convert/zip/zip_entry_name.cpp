/*
 * Turns the stored bytes of an entry name into UTF-8 and judges, from the text alone, whether a
 * name stays inside the archive's root. The two functions share no state and touch no file system.
 * The path check works on text, so it belongs after the decoding.
 */
#include "convert/zip/zip_entry_name.h"

#include <array>

#include "convert/html/unicode_text.h"
#include "lib/text.h"

namespace brenlo::zip {
namespace {

// Code page 437, bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kCp437High{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string decode_zip_entry_name(std::span<const std::uint8_t> stored) {
  const std::string_view bytes(reinterpret_cast<const char*>(stored.data()), stored.size());
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string name;
  // Only a first guess: the box-drawing characters take three UTF-8 bytes each, so the string may
  // still grow.
  name.reserve(stored.size() * 2);
  for (const std::uint8_t byte : stored) {
    // ASCII bytes map to themselves. Byte 0x82 takes table index 2, U+00E9, which is "é".
    unicode::append_utf8(name, byte < 0x80 ? char32_t{byte} : char32_t{kCp437High[byte - 0x80]});
  }
  return name;
}

bool is_safe_zip_entry_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return false;
  if (!name.empty() && is_separator(name.front())) return false;
  // This also refuses drive-relative names such as "C:x", which have no separator after the colon.
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return false;
  // Components below the root so far. For "a/../../b" it goes 1, 0, and the second ".." is
  // refused.
  std::size_t depth = 0;
  std::size_t start = 0;
  // With "<=", an empty name or a trailing separator yields one last empty part, which changes
  // nothing.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (depth == 0) return false;
      --depth;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace brenlo::zip
