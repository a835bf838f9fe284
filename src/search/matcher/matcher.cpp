#include "search/matcher/matcher.h"

#include <algorithm>
#include <optional>

#include "lib/text.h"
#include "search/matcher/case_fold.h"
#include "search/matcher/headings.h"
#include "search/matcher/lines.h"
#include "search/matcher/snippet.h"
#include "search/matcher/substring.h"
#include "search/matcher/tags.h"

namespace brenlo::search {
namespace {

// How the terms are looked for in one text. Exact: case-sensitive. AsciiNocase: the text folds
// like ASCII, so raw bytes are compared ignoring ASCII case. Folded: every tested piece is folded
// into a buffer first.
enum class CompareMode { Exact, AsciiNocase, Folded };

class TextProbe {
 public:
  TextProbe(const KeywordMatcher& matcher, const MatchText& text)
      : terms_(matcher.case_sensitive ? matcher.terms : matcher.lowered_terms), text_(text.text) {
    if (matcher.case_sensitive) mode_ = CompareMode::Exact;
    else if (text.folds_as_ascii ? *text.folds_as_ascii : folds_as_ascii(text.text)) mode_ = CompareMode::AsciiNocase;
    else mode_ = CompareMode::Folded;
  }

  // False when some term occurs nowhere in the text, so that no line, tag or heading can match.
  bool may_match() {
    if (mode_ != CompareMode::Folded) {
      for (const std::string& term : terms_) {
        if (find(text_, term, 0) == kNotFound) return false;
      }
      return true;
    }
    return piece_matches(text_);
  }

  // The first position at or after `from` where a match can start: where the first term occurs.
  // In the folded mode positions are not comparable, so every line stays a candidate.
  std::size_t next_candidate(std::size_t from) const {
    if (mode_ == CompareMode::Folded) return from;
    return find(text_, terms_.front(), from);
  }

  // As next_candidate, passing over the occurrences whose line cannot match: a line that lacks
  // one of the other terms or, when `marker` is given, that byte. Terms hold no line break, so an
  // occurrence lies whole in its line. Each other term is looked for from the candidate's line
  // on: where it next occurs outside that line, the next candidate lies on that occurrence's
  // line or later, and where it occurs no more, no line matches.
  std::size_t next_line_candidate(std::size_t from, std::optional<char> marker = std::nullopt) const {
    std::size_t found = next_candidate(from);
    if (mode_ == CompareMode::Folded || (terms_.size() == 1 && !marker)) return found;
    while (found != kNotFound) {
      const std::size_t start = line_start(found);
      const std::size_t end = std::min(text_.find('\n', found), text_.size());
      std::size_t next_from = end;
      for (std::size_t k = 1; k < terms_.size(); ++k) {
        const std::size_t other = find(text_, terms_[k], start);
        if (other == kNotFound) return kNotFound;
        if (other >= end) next_from = std::max(next_from, line_start(other));
      }
      if (next_from == end && (!marker || text_.substr(start, end - start).find(*marker) != std::string_view::npos)) {
        return found;
      }
      found = next_candidate(next_from);
    }
    return kNotFound;
  }

  // The first candidate from the next line after `from` that can be a heading, and so of the
  // section after the current one: a heading line begins with "#". The "#" signs are looked for,
  // being far fewer than the line breaks.
  std::size_t next_candidate_after_heading(std::size_t from) const {
    for (std::size_t hash = text_.find('#', from); hash != std::string_view::npos; hash = text_.find('#', hash + 1)) {
      if (hash > from && text_[hash - 1] == '\n') return next_line_candidate(hash);
    }
    return kNotFound;
  }

  // Whether the line holds every term, given a position of the first term from next_candidate
  // that lies before the line's end. Terms hold no line break, so an occurrence that starts in
  // the line lies in it whole: only the other terms are looked for then.
  bool line_matches(const ClassifiedLine& line, std::size_t candidate) {
    if (mode_ == CompareMode::Folded || candidate < line.offset) return piece_matches(line.text);
    return holds_other_terms(line.text);
  }

  bool piece_matches(std::string_view piece) {
    if (mode_ != CompareMode::Folded) {
      for (const std::string& term : terms_) {
        if (find(piece, term, 0) == kNotFound) return false;
      }
      return true;
    }
    buffer_.clear();
    append_folded(piece, buffer_);
    for (const std::string& term : terms_) {
      if (find_exact(buffer_, term) == kNotFound) return false;
    }
    return true;
  }

 private:
  std::size_t line_start(std::size_t position) const {
    const std::size_t break_before = text_.rfind('\n', position);
    return break_before == std::string_view::npos ? 0 : break_before + 1;
  }

  bool holds_other_terms(std::string_view line) const {
    for (std::size_t k = 1; k < terms_.size(); ++k) {
      if (find(line, terms_[k], 0) == kNotFound) return false;
    }
    return true;
  }

  std::size_t find(std::string_view hay, std::string_view term, std::size_t from) const {
    return mode_ == CompareMode::AsciiNocase ? find_ascii_nocase(hay, term, from)
                                             : find_exact(hay, term, from);
  }

  const std::vector<std::string>& terms_;
  std::string_view text_;
  CompareMode mode_ = CompareMode::Exact;
  std::string buffer_;
};

// Appends a match while the cap allows; at the cap marks the result truncated and says stop.
bool push_match(FileMatches& result, SearchMatch match, std::uint64_t cap) {
  if (result.matches.size() < cap) {
    result.matches.push_back(std::move(match));
    return true;
  }
  result.truncated = true;
  return false;
}

std::uint64_t cap_of(const MatchOptions& options) {
  return options.max_per_file == 0 ? 1 : options.max_per_file;
}

std::optional<FileMatches> nonempty(FileMatches result) {
  if (result.matches.empty()) return std::nullopt;
  return result;
}

std::optional<FileMatches> match_path(const IndexFileRecord& entry, const KeywordMatcher& matcher,
                                      const MatchOptions& options) {
  FileMatches result;
  const std::string* candidates[] = {&entry.relative_path, &entry.path};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string& candidate = *candidates[i];
    if (candidate.empty() || (i == 1 && candidate == entry.relative_path)) continue;
    if (!text_matches(matcher, candidate)) continue;
    if (!push_match(result, {std::nullopt, build_snippet(candidate, options.snippet_chars), std::nullopt},
                    cap_of(options))) {
      break;
    }
  }
  return nonempty(std::move(result));
}

std::optional<FileMatches> match_name(const IndexFileRecord& entry, const KeywordMatcher& matcher,
                                      const MatchOptions& options) {
  // The name without its extension is a prefix of the name, and folding goes code point by code
  // point: whatever the stem holds the whole name holds too, so the name alone decides.
  if (!text_matches(matcher, entry.name)) return std::nullopt;
  FileMatches result;
  result.matches.push_back({std::nullopt, build_snippet(entry.name, options.snippet_chars), std::nullopt});
  return result;
}

std::optional<FileMatches> match_tags(const MatchText& text, const KeywordMatcher& matcher,
                                      const MatchOptions& options) {
  TextProbe probe(matcher, text);
  if (!probe.may_match()) return std::nullopt;
  FileMatches result;
  LineClassifier lines(text.text, false);  // a tag's snippet is its own line
  FrontMatterTagReader front_matter;
  std::vector<TagOccurrence> tags;
  // A tag is a piece of its line: only a line that holds the first term can hold a matching tag.
  // Front matter is still read line by line, since a list of tags runs over several lines.
  std::size_t candidate = probe.next_line_candidate(0);
  for (std::size_t i = 0; candidate != kNotFound; ++i) {
    i = lines.pass_lines_before(candidate);
    const ClassifiedLine* line = lines.at(i);
    if (line == nullptr) break;
    const std::size_t line_end = line->offset + line->text.size();
    const bool holds_candidate = candidate < line_end;
    // Past the front matter only a "#" starts a tag.
    if (holds_candidate) {
      candidate = line->front_matter ? probe.next_line_candidate(line_end) : probe.next_line_candidate(line_end, '#');
    }
    tags.clear();
    if (line->front_matter) front_matter.read_line(line->text, i + 1, tags);
    else if (!line->code && holds_candidate) scan_inline_tags(line->text, i + 1, tags);
    for (const TagOccurrence& tag : tags) {
      if (!holds_candidate || !probe.piece_matches(tag.text)) continue;
      SearchMatch match{tag.line, {}, std::nullopt};
      if (options.with_details) match.snippet = build_snippet(trim_unicode(line->text), options.snippet_chars);
      if (!push_match(result, std::move(match), cap_of(options))) return result;
    }
  }
  return nonempty(std::move(result));
}

std::optional<FileMatches> match_lines(const MatchText& text, const KeywordMatcher& matcher,
                                       const MatchOptions& options) {
  TextProbe probe(matcher, text);
  if (!probe.may_match()) return std::nullopt;
  FileMatches result;
  LineClassifier lines(text.text, options.with_details);
  HeadingStack stack;
  std::size_t candidate = probe.next_line_candidate(0);
  for (std::size_t i = 0;; ++i) {
    // Without details no line before the next candidate is looked at.
    if (!options.with_details && candidate != kNotFound) i = lines.pass_lines_before(candidate);
    const ClassifiedLine* line = lines.at(i);
    if (line == nullptr) break;
    if (line->front_matter) continue;
    // The heading chain goes into the details only; ranking does without it.
    if (options.with_details) {
      if (auto heading = parse_heading(line->text)) push_heading(stack, *heading);
    }
    if (line->code && options.skip_code) continue;
    if (candidate == kNotFound) break;  // no later line holds the first term
    const std::size_t line_end = line->offset + line->text.size();
    if (candidate >= line_end) continue;
    const std::size_t in_line = candidate;
    candidate = probe.next_line_candidate(line_end);
    if (!probe.line_matches(*line, in_line)) continue;
    SearchMatch match{i + 1, {}, std::nullopt};
    if (options.with_details) {
      match.snippet = context_snippet(lines, i, options.snippet_chars);
      match.heading = heading_chain(stack);
    }
    if (!push_match(result, std::move(match), cap_of(options))) break;
  }
  return nonempty(std::move(result));
}

std::optional<FileMatches> match_sections(const MatchText& text, const KeywordMatcher& matcher,
                                          const MatchOptions& options) {
  TextProbe probe(matcher, text);
  if (!probe.may_match()) return std::nullopt;
  FileMatches result;
  LineClassifier lines(text.text, options.with_details);
  HeadingStack stack;
  std::vector<std::string> chain;  // the current section's chain; empty in the preamble
  bool section_done = false;       // the current section already gave its match
  std::size_t candidate = probe.next_line_candidate(0);
  // Past the last occurrence of the first term neither a heading nor a line can match.
  for (std::size_t i = 0; candidate != kNotFound; ++i) {
    // Without details no line before the next candidate is looked at but the headings, which
    // start the sections.
    if (!options.with_details) i = lines.pass_lines_before(candidate, '#');
    const ClassifiedLine* line = lines.at(i);
    if (line == nullptr) break;
    if (line->front_matter || (line->code && options.skip_code)) continue;
    const std::size_t line_end = line->offset + line->text.size();
    bool matched = false;
    if (auto heading = parse_heading(line->text)) {
      if (options.with_details) {
        push_heading(stack, *heading);
        chain = heading_chain(stack);
      }
      section_done = false;
      matched = probe.piece_matches(heading->text);
    } else if (!section_done && candidate < line_end) {
      matched = probe.line_matches(*line, candidate);
    }
    section_done = section_done || matched;
    // A section that gave its match is done with: only the next heading can give another.
    if (section_done) candidate = probe.next_candidate_after_heading(line_end);
    else if (candidate < line_end) candidate = probe.next_line_candidate(line_end);
    if (!matched) continue;
    SearchMatch match{i + 1, {}, std::nullopt};
    if (options.with_details) {
      match.snippet = context_snippet(lines, i, options.snippet_chars);
      match.heading = chain;
    }
    if (!push_match(result, std::move(match), cap_of(options))) break;
  }
  return nonempty(std::move(result));
}

}  // namespace

std::optional<FileMatches> match_file(SearchField field, const IndexFileRecord& entry,
                                      std::optional<MatchText> text, const KeywordMatcher& matcher,
                                      const MatchOptions& options) {
  if (matcher.terms.empty()) return std::nullopt;
  switch (field) {
    case SearchField::Path: return match_path(entry, matcher, options);
    case SearchField::File: return match_name(entry, matcher, options);
    case SearchField::Tag: return text ? match_tags(*text, matcher, options) : std::nullopt;
    case SearchField::Line: return text ? match_lines(*text, matcher, options) : std::nullopt;
    case SearchField::Section: return text ? match_sections(*text, matcher, options) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace brenlo::search
