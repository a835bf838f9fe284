// The async runtime: a small pool of worker threads for asynchronous commands and long jobs, and a
// larger blocking pool for work that waits on disks, dialogs or the network. Both pools are created
// on first use and live until the process ends.
#pragma once

#include <functional>
#include <future>
#include <type_traits>

namespace brenlo {

// Runs `task` on a worker thread of the async runtime. Never blocks the caller.
void spawn(std::function<void()> task);

// Runs `task` on a thread of the blocking pool. Never blocks the caller.
void spawn_blocking(std::function<void()> task);

// Waits until the async runtime has no task queued or running, tasks they start included. For a
// process about to exit that must not cut short the detached jobs it started; never call it from
// a task of the runtime (it would wait for itself).
void wait_for_async_tasks();

// Runs `work` on the blocking pool and waits for its result. Call it from a worker of the async
// runtime (or any thread but the GTK main thread); the work must not throw.
template <typename Work>
auto run_blocking(Work work) -> std::invoke_result_t<Work> {
  using Value = std::invoke_result_t<Work>;
  std::packaged_task<Value()> task(std::move(work));
  std::future<Value> result = task.get_future();
  auto shared = std::make_shared<std::packaged_task<Value()>>(std::move(task));
  spawn_blocking([shared] { (*shared)(); });
  return result.get();
}

}  // namespace brenlo
