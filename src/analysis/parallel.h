// Sharing independent per-item work of the analysis (one note, one note's links) among a few
// short-lived threads. Items are handed out in ascending order; each result goes to its item's
// own slot, so the outcome does not depend on which thread did what.
#pragma once

#include <atomic>
#include <cstddef>

#include "lib/parallel.h"

namespace brenlo::analysis {

// The least number of items that is worth one thread.
inline constexpr std::size_t kItemsPerThread = 64;

// Calls work(i) for i in [0, count), on the calling thread and a few helpers, and returns when
// all calls have returned. `keep_going()` is asked before each item is taken: once it answers
// false, no further item is started.
template <typename Work, typename KeepGoing>
void for_each_index_in_parallel(std::size_t count, Work work, KeepGoing keep_going) {
  std::atomic<std::size_t> next{0};
  const auto take_items = [&] {
    while (keep_going()) {
      const std::size_t i = next++;
      if (i >= count) return;
      work(i);
    }
  };
  share_work(helper_threads_for(count, kItemsPerThread), take_items, [] {});
}

template <typename Work>
void for_each_index_in_parallel(std::size_t count, Work work) {
  for_each_index_in_parallel(count, work, [] { return true; });
}

}  // namespace brenlo::analysis
