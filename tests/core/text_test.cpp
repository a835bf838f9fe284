#include <gtest/gtest.h>

#include "lib/text.h"

namespace brenlo {
namespace {

TEST(DecodeUtf8At, TakesWellFormedSequencesWholeAndEveryOtherByteAlone) {
  const struct {
    std::string bytes;
    char32_t code_point;
    std::size_t length;
    bool valid;
  } cases[] = {
      {"A", U'A', 1, true},
      {"\xC3\xA9", 0xE9, 2, true},
      {"中", 0x4E2D, 3, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},  // outside the basic plane
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"\xEF\xBF\xBD", 0xFFFD, 3, true},       // a replacement character that was written as such
      {"\xC0\x80", 0xFFFD, 1, false},          // overlong NUL
      {"\xE0\x80\x80", 0xFFFD, 1, false},      // overlong three-byte form
      {"\xF0\x80\x80\x80", 0xFFFD, 1, false},  // overlong four-byte form
      {"\xED\xA0\x80", 0xFFFD, 1, false},      // a surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1, false},  // past U+10FFFF
      {"\xE4\xB8", 0xFFFD, 1, false},          // cut short
      {"\xE4\x28\xAD", 0xFFFD, 1, false},      // a CJK lead with a bad continuation
      {"\x80", 0xFFFD, 1, false},              // a stray continuation byte
      {"\xFF", 0xFFFD, 1, false},
  };
  for (const auto& c : cases) {
    const DecodedChar decoded = decode_utf8_at(c.bytes, 0);
    EXPECT_EQ(decoded.code_point, c.code_point) << c.bytes;
    EXPECT_EQ(decoded.length, c.length) << c.bytes;
    EXPECT_EQ(decoded.valid, c.valid) << c.bytes;
  }
}

TEST(AppendUtf8, EncodesEveryScalarValueAndReplacesTheRest) {
  for (const char32_t cp : {char32_t{0}, char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800},
                            char32_t{0xD7FF}, char32_t{0xE000}, char32_t{0xFFFF}, char32_t{0x10000},
                            char32_t{0x10FFFF}}) {
    std::string encoded;
    append_utf8(encoded, cp);
    const DecodedChar decoded = decode_utf8_at(encoded, 0);
    EXPECT_TRUE(decoded.valid) << std::hex << static_cast<std::uint32_t>(cp);
    EXPECT_EQ(decoded.code_point, cp) << std::hex << static_cast<std::uint32_t>(cp);
    EXPECT_EQ(decoded.length, encoded.size());
  }
  for (const char32_t not_scalar : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    std::string encoded;
    append_utf8(encoded, not_scalar);
    EXPECT_EQ(encoded, "\uFFFD") << std::hex << static_cast<std::uint32_t>(not_scalar);
  }
}

TEST(IsValidUtf8, RefusesEveryIllFormedSequenceWhereverItStands) {
  const std::string ascii_run = "0123456789abcdef";  // long enough for the eight-byte steps
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"中文与ひらがな", true},
      {"\xF0\x9F\x98\x80", true},       // outside the basic plane
      {"\xEF\xBF\xBF\xED\x9F\xBF", true},  // U+FFFF, U+D7FF
      {"\xEE\x80\x80\xE1\x80\x80", true},  // U+E000, U+1000
      {"\xEF\xBC", false},              // a full-width form cut short
      {"\xc3\x28", false},
      {"\xC0\x80", false},              // overlong NUL
      {"\xE0\x80\x80", false},          // overlong three-byte form
      {"\xED\xA0\x80", false},          // a surrogate
      {"\xF4\x90\x80\x80", false},      // past U+10FFFF
      {"\xE4\xB8", false},              // cut short
      {"\xE4\x28\xAD", false},          // a CJK lead with a bad continuation
      {"\x80", false},
  };
  for (const auto& c : cases) {
    for (const std::string& text : {c.bytes, ascii_run + c.bytes, ascii_run + c.bytes + ascii_run}) {
      EXPECT_EQ(is_valid_utf8(text), c.valid) << text;
    }
    // After whole blocks of Chinese text, the sequence starting anywhere in a block, a valid one
    // running into the next block.
    for (std::size_t shift = 0; shift < 18; ++shift) {
      const std::string before = std::string(shift, 'a') + "中文，ひらがな，中文";
      for (const std::string& text : {before + c.bytes, before + c.bytes + ascii_run + "中文，中文，中文"}) {
        EXPECT_EQ(is_valid_utf8(text), c.valid) << shift << " " << text;
      }
    }
  }
}

TEST(Utf8Lossy, ReplacesEachByteOutsideAValidSequence) {
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"中文 ok \xF0\x9F\x98\x80", "中文 ok \xF0\x9F\x98\x80"},
      {"\xEF\xBF\xBD", "\uFFFD"},
      {"bad-\xFF.md", "bad-\uFFFD.md"},
      {"中\xFF\xFE文", "中\uFFFD\uFFFD文"},
      {"\xE4\xB8", "\uFFFD\uFFFD"},                  // cut short: one per byte
      {"\xF0\x9F\x98x", "\uFFFD\uFFFD\uFFFDx"},
      {"\xC0\x80", "\uFFFD\uFFFD"},                  // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},        // a surrogate
      {"\xE4\x28\xAD", "\uFFFD(\uFFFD"},             // the byte that broke a sequence is read again
  };
  for (const auto& c : cases) {
    const std::string text = utf8_lossy(c.bytes);
    EXPECT_EQ(text, c.expected) << c.bytes;
    EXPECT_TRUE(is_valid_utf8(text)) << c.bytes;
  }
}

TEST(CharacterCounts, CountAndCutByCodePointsNeverInsideOne) {
  const struct {
    std::string text;
    std::size_t count;
    std::size_t chars;
    std::string first, tail, truncated;
  } cases[] = {
      {"", 0, 0, "", "", ""},
      {"abc", 3, 3, "abc", "abc", "abc"},
      {"abcd", 3, 4, "abc", "bcd", "abc…"},
      {"a", 0, 1, "", "", "…"},
      {"你好世界", 2, 4, "你好", "世界", "你好…"},
      {"你好", 2, 2, "你好", "你好", "你好"},
      {"\xF0\x9F\x98\x80" "a\xF0\x9F\x98\x80", 2, 3, "\xF0\x9F\x98\x80" "a", "a\xF0\x9F\x98\x80",
       "\xF0\x9F\x98\x80" "a…"},
      {"é中\xF0\x9F\x98\x80", 5, 3, "é中\xF0\x9F\x98\x80", "é中\xF0\x9F\x98\x80", "é中\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_chars(c.text), c.chars) << c.text;
    EXPECT_EQ(first_chars(c.text, c.count), c.first) << c.text;
    EXPECT_EQ(tail_chars(c.text, c.count), c.tail) << c.text;
    EXPECT_EQ(truncate_chars(c.text, c.count), c.truncated) << c.text;
  }
}

TEST(TrimUnicode, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"\u3000\t x \u00a0", "x"},
      {"\u2028a b\u205F\n", "a b"},
      {" \xFF x ", "\xFF x"},  // an invalid byte is kept and stops the trimming
      {"\u200B", "\u200B"},    // a zero-width space is not white space
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode(c.text), c.expected) << c.text;
}

TEST(LowerCase, AsciiKeepsOtherBytesAndUnicodeLowersEveryScript) {
  EXPECT_EQ(ascii_lower("AbC-Ä中"), "abc-Ä中");
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"Note.MD", "note.md"},
      {"Ä.ÖL", "ä.öl"},
      {"mar\u212Adown", "markdown"},  // the Kelvin sign lower-cases to "k"
      {"ΟΔΟΣ", "οδος"},               // with the final sigma
      {"İ", "i\u0307"},               // the dotted capital I keeps its dot as a combining mark
      {"笔记", "笔记"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.text), c.expected) << c.text;
}

TEST(PercentEscapes, DecodeWholeEscapesAndKeepTheRest) {
  const struct {
    std::string text;
    std::string bytes;      // percent_decode
    std::string as_text;    // percent_decode_text
    bool whole_escapes;     // has_only_whole_percent_escapes
  } cases[] = {
      {"a%20b", "a b", "a b", true},
      {"%E4%B8%AD", "中", "中", true},
      {"%41%4a", "AJ", "AJ", true},
      {"a+b", "a+b", "a+b", true},
      {"", "", "", true},
      {"%FF", "\xFF", "%FF", true},  // not UTF-8 once decoded: the text stays as it was
      {"%zz", "%zz", "%zz", false},
      {"100%", "100%", "100%", false},
      {"a%2", "a%2", "a%2", false},
      {"%2", "%2", "%2", false},
      {"%%41", "%A", "%A", false},
      {"%41%", "A%", "A%", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_decode(c.text), c.bytes) << c.text;
    EXPECT_EQ(percent_decode_text(c.text), c.as_text) << c.text;
    EXPECT_EQ(has_only_whole_percent_escapes(c.text), c.whole_escapes) << c.text;
  }
  std::string escaped;
  for (const unsigned char byte : {0x00, 0x2F, 0x7F, 0xAB, 0xFF}) append_percent_escape(escaped, byte);
  EXPECT_EQ(escaped, "%00%2F%7F%AB%FF");
  EXPECT_EQ(percent_decode(escaped), std::string("\0/\x7F\xAB\xFF", 5));
  const std::pair<char, int> digits[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15},
                                         {'g', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}};
  for (const auto& [c, value] : digits) EXPECT_EQ(hex_digit_value(c), value) << c;
}

}  // namespace
}  // namespace brenlo
