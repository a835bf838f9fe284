// Scoring one wiki page against the terms of a question: term occurrences in the title (weight 3),
// the summary (2) and the body (0.2), each counted up to 10, ASCII letters compared without case,
// plus a bonus of 2 when the generated index.md links the page under a label holding a term.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "knowledge/store/wiki_page.h"

namespace brenlo {

struct RetrievalHit {
  std::string relative_path;  // from the repository root, "/" between names: "wiki/concepts/x.md"
  WikiPage page;
  double score = 0;
};

// Non-overlapping occurrences of `term` in `text`, left to right, capped at 10; 0 for an empty term.
std::size_t count_term_hits(std::string_view text, std::string_view term);

// For each line of `index_text`, its first "[[target|label]]" link (or "[[target]]", the whole
// inner text being both): when the label, ASCII-lower-cased, holds a term, the hint is the trimmed
// target followed by ".md", letter case kept. Hints may repeat.
std::vector<std::string> collect_index_hints(std::string_view index_text, const std::vector<std::string>& terms);

// The page as a hit when its score is above zero, else nullopt. A path ending with any hint gets
// the index bonus once.
std::optional<RetrievalHit> score_wiki_page(std::string relative_path, WikiPage page,
                                            const std::vector<std::string>& terms,
                                            const std::vector<std::string>& hints);

}  // namespace brenlo
