// The text helpers every module shares: UTF-8 decoding, checking and repair, counting and cutting
// by characters, Unicode white space and case, hexadecimal digits and percent escapes.
//
// A character is a Unicode scalar value. Counting and cutting assume valid UTF-8 (check or repair
// outside input first): they step by lead bytes, so a stray continuation byte never starts one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brenlo {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// ---- UTF-8 code points

// True for the bytes 10xxxxxx, which continue a sequence and never start a character.
inline bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

struct DecodedChar {
  char32_t code_point = 0;
  std::uint8_t length = 1;  // bytes taken; 1 for an invalid byte
  bool valid = true;
};

// The code point starting at `pos` (pos < text.size()). An invalid, overlong, surrogate or
// truncated sequence gives U+FFFD with length 1 and `valid` false, so that decoding resumes at the
// next byte and never reads past the end.
DecodedChar decode_utf8_at(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of a code point (U+FFFD for one that is not a scalar value).
void append_utf8(std::string& out, char32_t code_point);

// True when the bytes are well-formed UTF-8; quick over long ASCII runs and common CJK text.
bool is_valid_utf8(std::string_view text);

// The bytes as text: each byte that does not belong to a valid sequence becomes one U+FFFD.
// Valid text comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// True when every byte is ASCII.
bool is_ascii(std::string_view text);

// ---- Counting and cutting by characters (valid UTF-8)

// The number of characters: bytes that are not continuation bytes.
std::size_t count_chars(std::string_view text);

// The first `count` characters of the text (all of it when it has fewer).
std::string_view first_chars(std::string_view text, std::size_t count);

// The last `count` characters of the text, in their order.
std::string tail_chars(std::string_view text, std::size_t count);

// The first `count` characters of the text, followed by "…" when it had more.
std::string truncate_chars(std::string_view text, std::size_t count);

// ---- White space and case

// The White_Space property of Unicode (ASCII white space, NEL, NBSP, U+3000 and the other spaces).
bool is_unicode_space(char32_t code_point);

// Removes leading and trailing Unicode white space. Invalid UTF-8 bytes are kept as they are.
std::string_view trim_unicode(std::string_view text);

// Lower-cases A-Z only; every other byte is kept.
std::string ascii_lower(std::string_view text);

// Full Unicode lower case of valid UTF-8 (final sigma included, no language's rules), so that a
// name typed in any script's capitals matches its lower-case form. Text the case mapping refuses
// comes back unchanged.
std::string unicode_lower(std::string_view text);

// ---- Escapes

// The value of a hexadecimal digit (either case), or -1 for any other character.
int hex_digit_value(char c);

// Appends "%XX": the byte as two upper-case hexadecimal digits.
void append_percent_escape(std::string& out, unsigned char byte);

// Decodes every "%XX" escape (two hexadecimal digits, either case) to its byte; a "%" not followed
// by two such digits stays as it is, and "+" stays "+". The result may not be valid UTF-8.
std::string percent_decode(std::string_view text);

// The text with its "%XX" escapes decoded, or unchanged when the decoded bytes are not valid UTF-8.
std::string percent_decode_text(std::string_view text);

// True when every "%" of the text begins a "%XX" escape.
bool has_only_whole_percent_escapes(std::string_view text);

}  // namespace brenlo
