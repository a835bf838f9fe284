/*
 * Ranks hits by match count and then path, and keeps the best in a heap whose front is the worst
 * hit kept. Offers are pushed until the limit is reached; after that a newcomer replaces the front
 * or is dropped, and a merge replays the other ranking's hits through the same step. Heap calls
 * and the final sort share one comparison, so they must change together.
 */
#include "search/hit_ranking.h"

#include <algorithm>

namespace brenlo::search {

namespace {

bool ranks_before(std::size_t a_matches, const std::string& a_path, std::size_t b_matches,
                  const std::string& b_path) {
  if (a_matches != b_matches) return a_matches > b_matches;
  return a_path < b_path;  // std::string compares bytes as unsigned char
}

}  // namespace

bool hit_ranks_before(const SearchHit& a, const SearchHit& b) {
  return ranks_before(a.matches.size(), a.path, b.matches.size(), b.path);
}

bool HitRanking::would_keep(std::size_t matches, const std::string& path) const {
  return heap_.size() < limit_ || ranks_before(matches, path, heap_.front().matches.size(), heap_.front().path);
}

void sort_search_hits(std::vector<SearchHit>& hits) {
  std::stable_sort(hits.begin(), hits.end(), hit_ranks_before);
}

void HitRanking::offer(SearchHit hit) {
  if (heap_.size() < limit_) {
    heap_.push_back(std::move(hit));
    std::push_heap(heap_.begin(), heap_.end(), hit_ranks_before);
    return;
  }
  // At the limit one hit is lost either way: the newcomer or the present front.
  truncated_ = true;
  if (!hit_ranks_before(hit, heap_.front())) return;
  // Moves the worst hit to the back, where the newcomer overwrites it.
  std::pop_heap(heap_.begin(), heap_.end(), hit_ranks_before);
  heap_.back() = std::move(hit);
  std::push_heap(heap_.begin(), heap_.end(), hit_ranks_before);
}

void HitRanking::merge(HitRanking&& other) {
  truncated_ = truncated_ || other.truncated_;
  for (SearchHit& hit : other.heap_) offer(std::move(hit));
  other.heap_.clear();
}

std::vector<SearchHit> HitRanking::take_sorted() {
  std::vector<SearchHit> hits = std::move(heap_);
  heap_.clear();
  sort_search_hits(hits);
  return hits;
}

}  // namespace brenlo::search
