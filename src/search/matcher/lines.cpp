#include "search/matcher/lines.h"

#include <emmintrin.h>
#include <string.h>

#include <algorithm>
#include <cstdint>

#include "lib/text.h"

namespace brenlo::search {
namespace {

constexpr std::size_t kLastFrontMatterIndex = 400;

bool is_fence(std::string_view trimmed) {
  return trimmed.starts_with("```") || trimmed.starts_with("~~~");
}

// True when the line's first byte shows that its trimmed form cannot begin with "-", ".", "`" or
// "~", so that it is neither a front-matter delimiter nor a fence, without trimming it: a visible
// ASCII character other than those, or the lead byte of a code point from U+4000 to U+9FFF (none
// of them is a space). Most lines of a note begin so.
bool plainly_no_marker(std::string_view line) {
  if (line.empty()) return false;
  const auto first = static_cast<unsigned char>(line.front());
  if (first >= 0xE4 && first <= 0xE9) return true;
  return first > ' ' && first < 0x7F && first != '-' && first != '.' && first != '`' && first != '~';
}

// The first position in text[from, to) of "`", "~" or `stop` (when given), or `to`: one pass,
// sixteen bytes at a time.
std::size_t find_fence_or(std::string_view text, std::size_t from, std::size_t to, std::optional<char> stop) {
  const __m128i backtick = _mm_set1_epi8('`');
  const __m128i tilde = _mm_set1_epi8('~');
  // Without a stop byte the tilde is looked for twice.
  const __m128i other = _mm_set1_epi8(stop.value_or('~'));
  for (; from + 16 <= to; from += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, backtick), _mm_cmpeq_epi8(block, tilde)),
                                      _mm_cmpeq_epi8(block, other));
    if (const int mask = _mm_movemask_epi8(hits); mask != 0) {
      return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
  }
  for (; from < to; ++from) {
    if (text[from] == '`' || text[from] == '~' || (stop && text[from] == *stop)) return from;
  }
  return to;
}

}  // namespace

// Sixteen bytes at a time: each byte of a running sum counts the breaks at its place for up to 255
// blocks, then the sixteen counts are added up.
std::size_t count_line_breaks(std::string_view text, std::size_t from, std::size_t to) {
  std::size_t count = 0;
  const __m128i line_break = _mm_set1_epi8('\n');
  while (from + 16 <= to) {
    __m128i sums = _mm_setzero_si128();
    for (int blocks = 0; blocks < 255 && from + 16 <= to; ++blocks, from += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
      sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(block, line_break));  // a match is -1
    }
    const __m128i halves = _mm_sad_epu8(sums, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(halves));
    count += static_cast<std::size_t>(_mm_extract_epi16(halves, 4));
  }
  for (; from < to; ++from) count += text[from] == '\n' ? 1 : 0;
  return count;
}

std::size_t LineClassifier::pass_lines_before(std::size_t offset, std::optional<char> stop) {
  if (keep_lines_ || classified_ == 0 || in_front_matter_ || offset <= next_offset_) return classified_;
  const std::size_t limit = std::min(offset, text_.size());
  // Where a passed line would stop the pass: its own start is as far as the pass may go.
  const std::size_t end = find_fence_or(text_, next_offset_, limit, stop);
  const void* last_break = end > next_offset_ ? ::memrchr(text_.data() + next_offset_, '\n', end - next_offset_) : nullptr;
  if (last_break == nullptr) return classified_;
  const std::size_t next_start = static_cast<std::size_t>(static_cast<const char*>(last_break) - text_.data()) + 1;
  classified_ += count_line_breaks(text_, next_offset_, next_start);
  next_offset_ = next_start;
  return classified_;
}

bool LineClassifier::classify_next() {
  if (next_offset_ >= text_.size()) return false;
  const std::size_t start = next_offset_;
  std::size_t end = text_.find('\n', start);
  if (end == std::string_view::npos) {
    end = text_.size();
    next_offset_ = end;
  } else {
    next_offset_ = end + 1;
    if (end > start && text_[end - 1] == '\r') --end;
  }
  ClassifiedLine line{text_.substr(start, end - start), start, false, false};
  const std::size_t index = classified_;
  const std::string_view trimmed = plainly_no_marker(line.text) ? line.text : trim_unicode(line.text);
  if (index == 0 && trimmed == "---") {
    in_front_matter_ = true;
    line.front_matter = true;
  } else if (in_front_matter_) {
    line.front_matter = true;
    if (trimmed == "---" || trimmed == "..." || index >= kLastFrontMatterIndex) {
      in_front_matter_ = false;
    }
  } else if (is_fence(trimmed)) {
    line.code = true;
    fence_open_ = !fence_open_;
  } else {
    line.code = fence_open_;
  }
  if (keep_lines_ || lines_.empty()) lines_.push_back(line);
  else lines_.back() = line;
  ++classified_;
  return true;
}

const ClassifiedLine* LineClassifier::at(std::size_t index) {
  while (classified_ <= index) {
    if (!classify_next()) return nullptr;
  }
  if (keep_lines_) return &lines_[index];
  return index + 1 == classified_ ? &lines_.back() : nullptr;
}

std::vector<ClassifiedLine> classify_lines(std::string_view text) {
  LineClassifier classifier(text);
  std::vector<ClassifiedLine> lines;
  for (std::size_t i = 0; const ClassifiedLine* line = classifier.at(i); ++i) lines.push_back(*line);
  return lines;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    else if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = next;
  }
  return lines;
}

}  // namespace brenlo::search
