#include "search/hit_ranking.h"

#include <algorithm>

namespace brenlo::search {

bool hit_ranks_before(const SearchHit& a, const SearchHit& b) {
  if (a.matches.size() != b.matches.size()) return a.matches.size() > b.matches.size();
  return a.path < b.path;  // std::string compares bytes as unsigned char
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
  truncated_ = true;
  if (!hit_ranks_before(hit, heap_.front())) return;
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
