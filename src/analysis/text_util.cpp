#include "analysis/text_util.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

#include "analysis/pattern.h"
#include "lib/text.h"

namespace brenlo::analysis {
namespace {

const Pattern& fence_re() {
  static const Pattern pattern("围栏正则", "^ {0,3}(`{3,}|~{3,})\\s*([^`]*)?$");
  return pattern;
}
// Single-character classes are searched as runs: one search per run instead of one per
// character. Removing a run, turning it into one space, or counting its characters gives the
// same slugs and word counts as doing so character by character.
const Pattern& slug_strip_re() {
  static const Pattern pattern("slug 清洗正则", "(?:[^a-zA-Z0-9_\\x{4e00}-\\x{9fa5}\\- ])+");
  return pattern;
}
const Pattern& whitespace_run_re() {
  static const Pattern pattern("空白正则", "\\s+");
  return pattern;
}
const Pattern& hyphen_run_re() {
  static const Pattern pattern("连字符正则", "-+");
  return pattern;
}
const Pattern& formula_re() {
  static const Pattern pattern("公式正则", "\\$+[^$]*\\$+");
  return pattern;
}
const Pattern& cjk_char_re() {
  static const Pattern pattern("CJK 正则", "(?:[\\p{Script=Han}\\p{Script=Hiragana}\\p{Script=Katakana}])+");
  return pattern;
}

void append_code_point(std::string& out, UChar32 c) {
  std::uint8_t bytes[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, c);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

// Which code points of the Basic Multilingual Plane CJK_CHAR_RE takes, read once from the pattern
// itself over a text of every such code point, so that the script tables are the pattern's own.
const std::vector<bool>& bmp_cjk_table() {
  static const std::vector<bool> table = [] {
    std::string every;
    for (UChar32 c = 0x80; c <= 0xFFFF; ++c) {
      if (!U_IS_SURROGATE(c)) append_code_point(every, c);
    }
    std::vector<bool> cjk(0x10000, false);
    cjk_char_re().for_each_match(every, [&](const PatternMatch& run) {
      const std::string_view text = run.text();
      for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
        UChar32 c = 0;
        U8_NEXT_UNSAFE(text.data(), i, c);
        cjk[static_cast<std::size_t>(c)] = true;
      }
    });
    return cjk;
  }();
  return table;
}

bool is_cjk_char(UChar32 c, std::string_view encoded) {
  if (c <= 0xFFFF) return bmp_cjk_table()[static_cast<std::size_t>(c)];
  return cjk_char_re().find(encoded).has_value();
}

// The ASCII characters of WORD_RE ("[A-Za-z0-9_'’]+") but "_", which the punctuation step has
// turned into a blank before the words are counted.
constexpr std::array<bool, 128> kAsciiWordChars = [] {
  std::array<bool, 128> word{};
  for (char c = 'a'; c <= 'z'; ++c) word[static_cast<unsigned char>(c)] = true;
  for (char c = 'A'; c <= 'Z'; ++c) word[static_cast<unsigned char>(c)] = true;
  for (char c = '0'; c <= '9'; ++c) word[static_cast<unsigned char>(c)] = true;
  word['\''] = true;
  return word;
}();
constexpr UChar32 kRightSingleQuote = 0x2019;

// Words of a text without formulas: each CJK character counts one, and each run of word
// characters counts one. Every other character (punctuation included) only ends a run.
std::uint64_t count_words_without_formulas(std::string_view text) {
  std::uint64_t words = 0;
  bool in_word = false;
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    if (c < 0x80) {
      ++i;
    } else {
      U8_NEXT_UNSAFE(text.data(), i, c);
    }
    const bool word_char = c < 0x80 ? kAsciiWordChars[static_cast<std::size_t>(c)] : c == kRightSingleQuote;
    words += static_cast<std::uint64_t>(word_char && !in_word);
    in_word = word_char;
    if (c >= 0x80 && !word_char &&
        is_cjk_char(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)))) {
      ++words;
    }
  }
  return words;
}

// A fence line starts with at most three spaces and a backtick or a tilde; other lines are not
// searched at all.
bool may_be_fence(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first != std::string_view::npos && first <= 3 && (line[first] == '`' || line[first] == '~');
}

void append_spaces(std::string& out, std::string_view text) { out.append(count_chars(text), ' '); }

// A maximal run of backticks inside one line.
struct BacktickRun {
  std::size_t start;
  std::size_t length;
  std::size_t closer;  // index of the next run of the same length, or npos
};

std::vector<BacktickRun> backtick_runs(std::string_view line) {
  std::vector<BacktickRun> runs;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] != '`') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && line[end] == '`') ++end;
    runs.push_back({i, end - i, std::string_view::npos});
    i = end;
  }
  // Link each run to the next one of the same length, so that finding a closer costs nothing.
  std::unordered_map<std::size_t, std::size_t> next_of_length;
  for (std::size_t r = runs.size(); r-- > 0;) {
    const auto found = next_of_length.find(runs[r].length);
    if (found != next_of_length.end()) runs[r].closer = found->second;
    next_of_length[runs[r].length] = r;
  }
  return runs;
}

// Inline code spans: an opening run of n backticks reaches to the next run of exactly n; the span
// becomes spaces. An opening run without a closer becomes n spaces on its own.
void mask_inline_code(std::string& out, std::string_view line) {
  const std::vector<BacktickRun> runs = backtick_runs(line);
  std::size_t copied = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const BacktickRun& run = runs[r];
    if (run.start < copied) continue;  // inside a span already blanked
    out.append(line, copied, run.start - copied);
    if (run.closer == std::string_view::npos) {
      out.append(run.length, ' ');
      copied = run.start + run.length;
    } else {
      const BacktickRun& closer = runs[run.closer];
      const std::size_t span_end = closer.start + closer.length;
      append_spaces(out, line.substr(run.start, span_end - run.start));
      copied = span_end;
    }
  }
  out.append(line, copied);
}

}  // namespace

std::vector<std::string_view> split_on_whitespace(std::string_view text, char extra_separator) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  std::size_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (i < text.size()) {
    const std::size_t char_start = i;
    int32_t offset = static_cast<int32_t>(i);
    UChar32 c = 0;
    U8_NEXT(text.data(), offset, length, c);
    i = static_cast<std::size_t>(offset);
    if (c == static_cast<UChar32>(extra_separator) || (c >= 0 && u_isUWhiteSpace(c))) {
      if (char_start > piece_start) pieces.push_back(text.substr(piece_start, char_start - piece_start));
      piece_start = i;
    }
  }
  if (text.size() > piece_start) pieces.push_back(text.substr(piece_start));
  return pieces;
}

bool is_ascii_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void blank_line(std::string& out, std::string_view line, bool is_last) {
  append_spaces(out, line);
  if (!is_last) out.push_back('\n');
}

MaskedCode mask_code(std::string_view text) {
  MaskedCode result;
  result.text.reserve(text.size());
  bool inside = false;
  char fence_char = 0;
  std::size_t fence_length = 0;
  std::size_t line_start = 0;
  while (true) {
    const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
    const std::string_view line = text.substr(line_start, line_end - line_start);
    const bool is_last = line_end == text.size();
    const std::optional<PatternMatch> fence = may_be_fence(line) ? fence_re().find(line) : std::nullopt;
    if (!inside && fence) {
      const std::string_view run = fence->group(1);
      fence_char = run.front();
      fence_length = run.size();
      ++result.code_blocks;
      inside = true;
      blank_line(result.text, line, is_last);
    } else if (inside) {
      const bool closes = fence && fence->group(1).front() == fence_char && fence->group(1).size() >= fence_length &&
                          trim_unicode(fence->group(2)).empty();
      if (closes) {
        inside = false;
      } else {
        ++result.code_lines;
      }
      blank_line(result.text, line, is_last);
    } else {
      mask_inline_code(result.text, line);
      if (!is_last) result.text.push_back('\n');
    }
    if (is_last) break;
    line_start = line_end + 1;
  }
  return result;
}

std::string heading_slug(std::string_view heading_text, SlugCounter& counter) {
  const std::string lowered = unicode_lower(heading_text);
  std::string slug = slug_strip_re().replace_all(trim_unicode(lowered), "");
  slug = whitespace_run_re().replace_all(slug, "-");
  slug = hyphen_run_re().replace_all(slug, "-");
  if (slug.empty()) slug = "section";
  std::uint64_t& seen = counter[slug];
  const std::uint64_t earlier = seen++;
  if (earlier == 0) return slug;
  return slug + "-" + std::to_string(earlier);
}

// One pass over the text instead of the pattern replacements and counts: a formula (replaced by a
// blank) and punctuation (replaced by blanks) only separate words, so counting the pieces between
// formulas with punctuation as a separator gives the same number.
std::uint64_t count_words(std::string_view masked_body) {
  std::uint64_t words = 0;
  std::size_t piece_start = 0;
  formula_re().for_each_match(masked_body, [&](const PatternMatch& formula) {
    words += count_words_without_formulas(masked_body.substr(piece_start, formula.start - piece_start));
    piece_start = formula.end;
  });
  return words + count_words_without_formulas(masked_body.substr(piece_start));
}

}  // namespace brenlo::analysis
