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

namespace {

void run_guarded(const std::function<void(unsigned)>& body, unsigned k) {
  try {
    body(k);
  } catch (...) {
    // The worker's own results are lost; the others stand.
  }
}

}  // namespace

Result<void> run_workers(unsigned count, const std::function<void(unsigned)>& body) {
  if (count == 1) {
    // One worker runs here: a thread of its own would only add its start and its join.
    run_guarded(body, 0);
    return {};
  }
  std::vector<std::jthread> threads;
  threads.reserve(count);
  for (unsigned k = 0; k < count; ++k) {
    try {
      threads.emplace_back([&body, k] { run_guarded(body, k); });
    } catch (const std::system_error& error) {
      threads.clear();  // joins the started ones
      return fail(internal_error(std::string("搜索线程异常退出：") + error.what()));
    }
  }
  return {};
}

}  // namespace brenlo::search
