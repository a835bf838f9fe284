// The last guard on what a page may cost, whatever it does: a thread of its own reads the resident
// memory of each web process every half second and ends (SIGKILL) one past the limit, whether or
// not the process answers. It needs nothing from the process nor from the main loop, so a page
// busy drawing, or a main thread held up, does not stop it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace brenlo::shell {

class WebProcessGuard {
 public:
  using Clock = std::chrono::steady_clock;

  // Watches this process's descendants whose command line holds `marker`, every `period`, against
  // `limit_bytes` of resident memory.
  WebProcessGuard(std::string marker, std::uint64_t limit_bytes, std::chrono::milliseconds period);
  // Stops watching; returns once the thread has ended.
  ~WebProcessGuard();
  WebProcessGuard(const WebProcessGuard&) = delete;
  WebProcessGuard& operator=(const WebProcessGuard&) = delete;

  // Whether the guard ended a process at `since` or later. Any thread.
  bool ended_one_since(Clock::time_point since) const;

 private:
  void watch();
  void check_once();

  const std::string marker_;
  const std::uint64_t limit_bytes_;
  const std::chrono::milliseconds period_;
  std::atomic<Clock::rep> last_end_{Clock::time_point::min().time_since_epoch().count()};
  std::mutex mutex_;
  std::condition_variable stop_asked_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace brenlo::shell
