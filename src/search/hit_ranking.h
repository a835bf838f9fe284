// The order of search hits and the bounded ranking that keeps the best of them: more matches
// first, ties by path in byte order (a prefix first). A ranking holds at most `limit` hits at any
// time, however many are offered, and remembers whether any was cut.
#pragma once

#include <cstdint>
#include <vector>

#include "search/search_types.h"

namespace brenlo::search {

// True when `a` comes before `b`.
bool hit_ranks_before(const SearchHit& a, const SearchHit& b);

// Stable sort by hit_ranks_before.
void sort_search_hits(std::vector<SearchHit>& hits);

class HitRanking {
 public:
  explicit HitRanking(std::uint64_t limit) : limit_(limit == 0 ? 1 : limit) {}

  void offer(SearchHit hit);

  // False when a hit with `matches` matches at `path` would be cut at once, so that a caller can
  // skip building it (after offering one such hit, so that the cut is known).
  bool would_keep(std::size_t matches, const std::string& path) const;
  void merge(HitRanking&& other);

  // True when a hit was cut because `limit` better ones were held.
  bool truncated() const { return truncated_; }
  void mark_truncated() { truncated_ = true; }

  // The kept hits in rank order; the ranking is left empty.
  std::vector<SearchHit> take_sorted();

 private:
  std::uint64_t limit_;
  std::vector<SearchHit> heap_;  // the worst kept hit on top
  bool truncated_ = false;
};

}  // namespace brenlo::search
