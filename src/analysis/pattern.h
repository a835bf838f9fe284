// The text patterns of the analysis: PCRE2 regular expressions (UTF, Unicode classes, "$" at the
// very end only, "\n" as the only line break), each compiled once per process on first use and
// then shared read-only by every thread.
//
// Subjects must be valid UTF-8 (analyze_file checks each note once, and every subject searched is
// a note, a piece of one cut at character boundaries, or a lower-cased piece): the searches do
// not check it again.
//
// A search never runs away: each call is allowed work proportional to the text it searches, and
// a pattern that would need more (backtracking on pathological input) stops the search with
// PatternFailure. That exception stays inside the analysis module: analyze_file turns it into an
// error for the note.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct pcre2_real_code_8;

namespace brenlo::analysis {

// Thrown by the searches below; carries the pattern's label and why the search gave up.
struct PatternFailure {
  std::string label;
  std::string reason;
};

// One match: byte offsets into the searched text and the capture groups that took part.
struct PatternMatch {
  static constexpr std::size_t kMaxGroups = 4;

  std::string_view subject;
  std::size_t start = 0;
  std::size_t end = 0;
  std::array<std::size_t, kMaxGroups + 1> group_start{};
  std::array<std::size_t, kMaxGroups + 1> group_end{};

  std::string_view text() const { return subject.substr(start, end - start); }
  // The group's text; empty when the group did not take part.
  std::string_view group(std::size_t index) const;
  bool took_part(std::size_t index) const;
};

class Pattern {
 public:
  // Compiles `source`; a constant pattern that fails to compile is a programming error (abort).
  Pattern(const char* label, const char* source);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  const char* label() const { return label_; }

  // The leftmost match starting at or after `from`.
  std::optional<PatternMatch> find(std::string_view subject, std::size_t from = 0) const;

  // Calls on_match(const PatternMatch&) for every non-overlapping match, left to right.
  template <typename OnMatch>
  void for_each_match(std::string_view subject, OnMatch&& on_match) const {
    std::size_t from = 0;
    while (from <= subject.size()) {
      std::optional<PatternMatch> match = find(subject, from);
      if (!match) return;
      on_match(*match);
      from = next_search_offset(subject, *match);
    }
  }

  // Number of non-overlapping matches.
  std::size_t count(std::string_view subject) const;

  // Every match replaced by `replacement` (taken literally).
  std::string replace_all(std::string_view subject, std::string_view replacement) const;

 private:
  // Where the next search starts: the match's end, one character further after an empty match.
  static std::size_t next_search_offset(std::string_view subject, const PatternMatch& match);

  const char* label_;
  pcre2_real_code_8* code_ = nullptr;
};

}  // namespace brenlo::analysis
