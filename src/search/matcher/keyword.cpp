/*
 * Turns a keyword into terms and tests texts against them. The terms are folded once, when the
 * matcher is built, so a case-insensitive test folds only the text and then runs the same exact
 * substring search as a case-sensitive one. Terms may occur in any order and may overlap.
 */
#include "search/matcher/keyword.h"

#include "lib/text.h"
#include "search/matcher/case_fold.h"
#include "search/matcher/substring.h"

namespace brenlo::search {

std::vector<std::string> split_terms(std::string_view keyword) {
  std::vector<std::string> terms;
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < keyword.size();) {
    const DecodedChar decoded = decode_utf8_at(keyword, pos);
    const std::size_t len = decoded.length;
    if (is_unicode_space(decoded.code_point)) {
      // At the second of two adjacent spaces pos equals start, so no empty term is stored.
      if (pos > start) terms.emplace_back(keyword.substr(start, pos - start));
      start = pos + len;
    }
    pos += len;
  }
  if (start < keyword.size()) terms.emplace_back(keyword.substr(start));
  return terms;
}

KeywordMatcher build_keyword_matcher(std::string_view keyword, bool case_sensitive) {
  KeywordMatcher matcher;
  matcher.terms = split_terms(keyword);
  matcher.case_sensitive = case_sensitive;
  if (!case_sensitive) {
    for (const std::string& term : matcher.terms) matcher.lowered_terms.push_back(fold_text(term));
  }
  return matcher;
}

namespace {

bool all_terms_in(std::string_view text, const std::vector<std::string>& terms) {
  for (const std::string& term : terms) {
    if (find_exact(text, term) == kNotFound) return false;
  }
  return true;
}

}  // namespace

bool text_matches(const KeywordMatcher& matcher, std::string_view text) {
  thread_local std::string buffer;  // reused: a names search tests every listed name
  return line_matches(matcher, text, buffer);
}

bool line_matches(const KeywordMatcher& matcher, std::string_view line, std::string& buffer) {
  // all_terms_in answers true for an empty list, so a matcher without terms has to be turned away
  // first.
  if (matcher.terms.empty()) return false;
  if (matcher.case_sensitive) return all_terms_in(line, matcher.terms);
  // append_folded adds to the buffer, so text left from the previous line could otherwise match.
  buffer.clear();
  append_folded(line, buffer);
  return all_terms_in(buffer, matcher.lowered_terms);
}

}  // namespace brenlo::search
