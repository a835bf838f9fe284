/*
 * Turns term matches into a page score from two sources. Links in the index text become path
 * endings, and the page's own fields are counted and weighted; a path with a matching ending earns
 * a fixed bonus on top. Both sides of each comparison are lower-cased before matching, so terms
 * may arrive in any ASCII case. Hints and scores should be built from the same terms, or the bonus
 * reflects another question.
 */
#include "knowledge/retriever/page_scoring.h"

#include <algorithm>

#include "lib/text.h"

namespace brenlo {
namespace {

// The cap keeps long bodies from drowning the title: ten body hits add 10 * 0.2 = 2, less than the
// 3 of a single title hit.
constexpr std::size_t kMaxHitsPerField = 10;
constexpr double kTitleWeight = 3;
constexpr double kSummaryWeight = 2;
constexpr double kBodyWeight = 0.2;
constexpr double kIndexBonus = 2;

// A link of index.md, "[[target|label]]"; without "|" both are the whole inner text.
struct IndexLink {
  std::string_view target;
  std::string_view label;
};

// The first link of a line, or nullopt when it has none.
std::optional<IndexLink> first_link(std::string_view line) {
  const std::size_t open = line.find("[[");
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = line.find("]]", open + 2);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view inner = line.substr(open + 2, close - open - 2);
  const std::size_t bar = inner.find('|');
  if (bar == std::string_view::npos) return IndexLink{inner, inner};
  return IndexLink{inner.substr(0, bar), inner.substr(bar + 1)};
}

bool holds_any_term(std::string_view lowered, const std::vector<std::string>& terms) {
  return std::ranges::any_of(terms, [&](const std::string& term) {
    return lowered.find(ascii_lower(term)) != std::string_view::npos;
  });
}

}  // namespace

// Bytes are compared exactly, so the caller lower-cases both sides first. The search resumes after
// the whole match: "aa" is found once in "aaa". An empty term would match at the same spot until
// the cap, hence the early 0.
std::size_t count_term_hits(std::string_view text, std::string_view term) {
  if (term.empty()) return 0;
  std::size_t hits = 0;
  for (std::size_t at = text.find(term); at != std::string_view::npos && hits < kMaxHitsPerField;
       at = text.find(term, at + term.size())) {
    ++hits;
  }
  return hits;
}

std::vector<std::string> collect_index_hints(std::string_view index_text, const std::vector<std::string>& terms) {
  std::vector<std::string> hints;
  while (!index_text.empty()) {
    const std::size_t end = index_text.find('\n');
    const std::string_view line = index_text.substr(0, end);
    // The last line may lack a newline; emptying the view then ends the loop.
    index_text = end == std::string_view::npos ? std::string_view{} : index_text.substr(end + 1);
    const auto link = first_link(line);
    if (link && holds_any_term(ascii_lower(link->label), terms)) {
      hints.push_back(std::string(trim_unicode(link->target)) + ".md");
    }
  }
  return hints;
}

std::optional<RetrievalHit> score_wiki_page(std::string relative_path, WikiPage page,
                                            const std::vector<std::string>& terms,
                                            const std::vector<std::string>& hints) {
  const std::string title = ascii_lower(page.title);
  const std::string summary = ascii_lower(page.summary);
  const std::string body = ascii_lower(page.body);
  double score = 0;
  for (const std::string& raw_term : terms) {
    const std::string term = ascii_lower(raw_term);
    score += kTitleWeight * static_cast<double>(count_term_hits(title, term));
    score += kSummaryWeight * static_cast<double>(count_term_hits(summary, term));
    score += kBodyWeight * static_cast<double>(count_term_hits(body, term));
  }
  // A hint is matched as an ending because link targets lack the leading folder: "concepts/x.md"
  // fits "wiki/concepts/x.md".
  if (std::ranges::any_of(hints, [&](const std::string& hint) { return relative_path.ends_with(hint); })) {
    score += kIndexBonus;
  }
  // The bonus alone is enough for a hit, with a score of 2.
  if (score <= 0) return std::nullopt;
  return RetrievalHit{.relative_path = std::move(relative_path), .page = std::move(page), .score = score};
}

}  // namespace brenlo
