// Sharing independent per-item work of the analysis (one note, one note's links) among a few
// short-lived threads. Items are handed out in ascending order; each result goes to its item's
// own slot, so the outcome does not depend on which thread did what.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace brenlo::analysis {

// At most this many threads in all (the calling one included), never more than the processor
// has; and the least number of items that is worth one thread.
inline constexpr std::size_t kMaxThreads = 6;
inline constexpr std::size_t kItemsPerThread = 64;

// Threads to start besides the calling one for `count` items.
inline std::size_t helper_threads_for(std::size_t count) {
  const std::size_t processors = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  return std::min({kMaxThreads, processors, count / kItemsPerThread + 1}) - 1;
}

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
  const std::size_t helpers = helper_threads_for(count);
  std::vector<std::jthread> threads;
  threads.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(take_items);
    } catch (const std::system_error&) {
      break;  // a thread that cannot start leaves its share to the others
    }
  }
  take_items();
}

template <typename Work>
void for_each_index_in_parallel(std::size_t count, Work work) {
  for_each_index_in_parallel(count, work, [] { return true; });
}

}  // namespace brenlo::analysis
