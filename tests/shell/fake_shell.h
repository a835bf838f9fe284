// A stand-in for the shell's services that records every window request, in order, and lets a
// test wait until a request has been made.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "lib/shell_services.h"

namespace brenlo::testing {

class FakeShell {
 public:
  FakeShell() {
    services_.emit_to_all = [this](std::string_view event, const Json&) { record("emit " + std::string(event)); };
    services_.show_window = [this](std::string_view label) { record("show " + std::string(label)); };
    services_.close_window = [this](std::string_view label) { record("close " + std::string(label)); };
  }

  ShellServices& services() { return services_; }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  int count(const std::string& call) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
  }

  // Waits until `call` has been made `times` times; false if that takes longer than `limit`.
  bool wait_for(const std::string& call, int times = 1, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      return std::count(calls_.begin(), calls_.end(), call) >= times;
    });
  }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }

  ShellServices services_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
};

// Threads started by the splash code hold on to their state and services, so tests leak both on
// purpose: a thread may wake after the test has ended.
inline FakeShell& leaked_fake_shell() { return *new FakeShell; }

}  // namespace brenlo::testing
