// The keyword of a search and the keyword test. A keyword is split into terms at Unicode white
// space; a text matches when every term occurs in it as a substring. Without case sensitivity,
// texts and terms are compared in their folded forms (case_fold.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brenlo::search {

struct KeywordMatcher {
  std::vector<std::string> terms;          // as written, in keyword order, never empty
  std::vector<std::string> lowered_terms;  // folded terms; filled only without case sensitivity
  bool case_sensitive = false;
};

KeywordMatcher build_keyword_matcher(std::string_view keyword, bool case_sensitive);

// The keyword's terms: the pieces between runs of Unicode white space, empty pieces dropped.
std::vector<std::string> split_terms(std::string_view keyword);

// True when every term occurs in the text. A matcher without terms matches nothing.
bool text_matches(const KeywordMatcher& matcher, std::string_view text);

// As text_matches, for one line of a file; `buffer` is scratch space the caller reuses for every
// line, so that testing a line allocates nothing.
bool line_matches(const KeywordMatcher& matcher, std::string_view line, std::string& buffer);

}  // namespace brenlo::search
