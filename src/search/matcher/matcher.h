// The matcher: for one file and one field, where the keyword occurs, each place reported with a
// line number, a snippet and the heading chain around it. Pure computation, safe to call from
// many threads at once with one shared KeywordMatcher.
//
// Fields: path (the relative and the absolute path, one match each), file (the name, or the name
// without its extension: one match), tag (front-matter and inline tags), line (every plain line;
// front matter and fenced code are not searched, though "#" lines in code still enter the heading
// chain), section (one match per heading's section: at the heading when its title matches, else at
// the first matching body line). At most max_per_file matches are kept; `truncated` is set when a
// further match existed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "search/matcher/keyword.h"
#include "search/search_types.h"

namespace brenlo::search {

inline constexpr std::size_t kSnippetChars = 240;

struct MatchOptions {
  std::uint64_t max_per_file = 20;  // 0 counts as 1
  std::size_t snippet_chars = kSnippetChars;
  bool case_sensitive = false;
  bool skip_code = true;
  // False: each match carries its line number only (no snippet, no heading chain), which is all
  // that ranking needs; the kept hits are matched again with details.
  bool with_details = true;
};

struct FileMatches {
  std::vector<SearchMatch> matches;
  bool truncated = false;
};

// A file's text, with what is already known about it. `folds_as_ascii` (see case_fold.h) lets a
// case-insensitive search compare raw bytes; the index computes it once when it loads the text.
struct MatchText {
  std::string_view text;
  std::optional<bool> folds_as_ascii;
};

// Nothing when the matcher has no terms, when a text field (tag, line, section) gets no text, or
// when nothing matched.
std::optional<FileMatches> match_file(SearchField field, const IndexFileRecord& entry,
                                      std::optional<MatchText> text, const KeywordMatcher& matcher,
                                      const MatchOptions& options);

}  // namespace brenlo::search
