// Text utilities of the note analysis: splitting on white space, code masking, heading
// slugs and word counting. Inputs are valid UTF-8 unless a function says otherwise. The functions
// that search with patterns may throw PatternFailure on pathological input (see pattern.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brenlo::analysis {

// The pieces between Unicode white-space characters and `extra_separator`, empty pieces dropped.
std::vector<std::string_view> split_on_whitespace(std::string_view text, char extra_separator);

// True when the text is non-empty and made of ASCII digits only.
bool is_ascii_digits(std::string_view text);

// Appends one space per character of `line`, then "\n" unless it is the last line.
void blank_line(std::string& out, std::string_view line, bool is_last);

struct MaskedCode {
  std::string text;               // same lines, same characters per line; code turned into spaces
  std::uint64_t code_blocks = 0;  // fenced blocks opened
  std::uint64_t code_lines = 0;   // lines inside fenced blocks, fence lines not counted
};

// Blanks fenced code blocks (fence lines included) and inline code spans.
MaskedCode mask_code(std::string_view text);

// Number of earlier headings per slug base, for one note.
using SlugCounter = std::unordered_map<std::string, std::uint64_t>;

// The anchor of a heading: lower-cased, stripped to ASCII letters, digits, "_", "-", blanks and
// the CJK ideographs U+4E00..U+9FA5, white-space runs turned into "-", "-" runs collapsed;
// "section" when nothing is left; "-<n>" appended for the n-th repeat of a base in the note.
std::string heading_slug(std::string_view heading_text, SlugCounter& counter);

// Words of a masked body: formulas and Markdown punctuation removed, then each Han, Hiragana or
// Katakana character counts one, and each run of ASCII letters, digits and apostrophes counts one.
std::uint64_t count_words(std::string_view masked_body);

}  // namespace brenlo::analysis
