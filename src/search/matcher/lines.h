// The lines of a note as the matcher sees them: split at "\n" (a "\r" before it goes with it; a
// final line without terminator counts; a terminator at the very end starts no empty line), and
// marked as front matter or code.
//
// Front matter exists only when the first line, trimmed, is "---"; it runs to the first later
// line reading "---" or "..." (included), and at most to the line at index 400. Outside it, a
// trimmed line starting with "```" or "~~~" is a fence line: a code line that opens or closes a
// fence (either marker closes). Lines inside an open fence are code lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <deque>
#include <vector>

namespace brenlo::search {

struct ClassifiedLine {
  std::string_view text;    // without its terminator, untrimmed
  std::size_t offset = 0;   // byte position of the line in the whole text
  bool front_matter = false;
  bool code = false;
};

std::vector<ClassifiedLine> classify_lines(std::string_view text);

// The line breaks ("\n") in text[from, to).
std::size_t count_line_breaks(std::string_view text, std::size_t from, std::size_t to);

// Splits the text into its lines, without classifying them.
std::vector<std::string_view> split_lines(std::string_view text);

// Classifies lines on demand, so that a scan that stops early never classifies the rest.
class LineClassifier {
 public:
  // `keep_lines` false: only the latest line is held, for a caller that asks for the lines in
  // order and never for an earlier one (a scan that needs no context around its matches).
  explicit LineClassifier(std::string_view text, bool keep_lines = true) : text_(text), keep_lines_(keep_lines) {}

  // The line at `index`, or nullptr past the last line. Pointers to earlier lines stay valid
  // while lines are kept; otherwise the answer is valid until the next call.
  const ClassifiedLine* at(std::size_t index);

  // For a scan that looks at no line before byte `offset` but needs to know which later lines
  // are code: passes over the lines that end before `offset` without classifying them, up to the
  // first line that holds a fence character ("`" or "~") or the `stop` byte, and answers the
  // index of the next line to classify. Nothing is passed over before the first line, inside
  // front matter or when lines are kept.
  std::size_t pass_lines_before(std::size_t offset, std::optional<char> stop = std::nullopt);

 private:
  bool classify_next();

  std::string_view text_;
  bool keep_lines_ = true;
  std::size_t next_offset_ = 0;
  std::size_t classified_ = 0;        // lines classified so far
  std::deque<ClassifiedLine> lines_;  // every line when kept, else the latest; a deque keeps
                                      // earlier lines in place as it grows
  bool in_front_matter_ = false;
  bool fence_open_ = false;
};

}  // namespace brenlo::search
