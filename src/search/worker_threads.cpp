#include "search/worker_threads.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace brenlo::search {

unsigned worker_count(std::size_t items, unsigned cap) {
  const unsigned processors = std::thread::hardware_concurrency();
  const std::size_t count = std::min<std::size_t>(processors == 0 ? 4 : std::min(processors, cap), items);
  return static_cast<unsigned>(std::max<std::size_t>(count, 1));
}

Result<void> run_workers(unsigned count, const std::function<void(unsigned)>& body) {
  std::vector<std::jthread> threads;
  threads.reserve(count);
  for (unsigned k = 0; k < count; ++k) {
    try {
      threads.emplace_back([&body, k] {
        try {
          body(k);
        } catch (...) {
          // The worker's own results are lost; the others stand.
        }
      });
    } catch (const std::system_error& error) {
      threads.clear();  // joins the started ones
      return fail(internal_error(std::string("搜索线程异常退出：") + error.what()));
    }
  }
  return {};
}

}  // namespace brenlo::search
