// The answer of run_search and its JSON (compact, keys in this order).
#pragma once

#include <cstdint>
#include <vector>

#include "lib/json.h"
#include "search/search_types.h"

namespace brenlo::search {

struct SearchResult {
  SearchField field = SearchField::Line;  // the field searched, after the default
  std::vector<SearchHit> hits;            // at most max_results, best first
  bool truncated = false;                 // hits were found beyond max_results and cut
  std::uint64_t skipped = 0;              // files whose text could not be searched
  bool early_stopped = false;             // the direct scan stopped before the last file
  bool timed_out = false;                 // the direct scan passed its deadline
  std::uint64_t elapsed_ms = 0;
};

// {"field","hits","truncated","skipped","earlyStopped","timedOut","elapsedMs"}; each hit
// {"path","relativePath","name","matches","truncated"}; each match {"line","snippet","heading"}
// with null for an absent line or heading.
Json to_json(const SearchResult& result);

}  // namespace brenlo::search
