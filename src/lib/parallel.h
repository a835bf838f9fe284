// Sharing independent work among a few short-lived threads and the calling one. The work hands
// itself out (an atomic counter, typically), so a thread that cannot start only leaves its share
// to the others.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace brenlo {

// At most this many threads in all, the calling one included.
inline constexpr std::size_t kMaxParallelThreads = 6;

// Threads to start besides the calling one for `items`: one more for every `items_per_thread`,
// at most kMaxParallelThreads in all and never more than the processor has.
inline std::size_t helper_threads_for(std::size_t items, std::size_t items_per_thread) {
  const std::size_t processors = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  return std::min({kMaxParallelThreads, processors, items / items_per_thread + 1}) - 1;
}

// Runs share() on `helpers` threads, then meanwhile() and share() on the calling thread, and
// returns when every share() has returned.
template <typename Share, typename Meanwhile>
void share_work(std::size_t helpers, const Share& share, const Meanwhile& meanwhile) {
  std::vector<std::jthread> threads;
  threads.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(share);
    } catch (const std::system_error&) {
      break;
    }
  }
  meanwhile();
  share();
}

}  // namespace brenlo
