/*
 * Runs posted tasks on two separate pools, so tasks that block do not occupy the async workers.
 * Posting queues a task and counts it under one mutex; a worker takes the oldest, runs it and then
 * lowers the count that wait_idle watches.
 */
#include "lib/runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace brenlo {
namespace {

// A fixed set of detached threads taking tasks from one queue. The pools are never destroyed:
// tasks may still be running when the process exits.
class ThreadPool {
 public:
  explicit ThreadPool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) {
      std::thread([this] { work(); }).detach();
    }
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
      // Counted from posting until after the run, so a task posted by a running one keeps the
      // count above zero.
      ++unfinished_;
    }
    ready_.notify_one();
  }

  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return unfinished_ == 0; });
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs unlocked, so the task may post others; an exception leaving it would terminate the
      // process.
      task();
      std::lock_guard lock(mutex_);
      if (--unfinished_ == 0) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t unfinished_ = 0;  // queued or running
};

ThreadPool& async_pool() {
  // At least four workers, even where the processor count is unknown and reported as 0.
  static auto* pool = new ThreadPool(std::max(4u, std::thread::hardware_concurrency()));
  return *pool;
}

ThreadPool& blocking_pool() {
  static auto* pool = new ThreadPool(16);
  return *pool;
}

}  // namespace

void spawn(std::function<void()> task) { async_pool().post(std::move(task)); }

void spawn_blocking(std::function<void()> task) { blocking_pool().post(std::move(task)); }

void wait_for_async_tasks() { async_pool().wait_idle(); }

}  // namespace brenlo
