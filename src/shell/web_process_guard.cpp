#include "shell/web_process_guard.h"

#include <cstdio>
#include <utility>

#include "platform/process_watch.h"

namespace brenlo::shell {

WebProcessGuard::WebProcessGuard(std::string marker, std::uint64_t limit_bytes, std::chrono::milliseconds period)
    : marker_(std::move(marker)), limit_bytes_(limit_bytes), period_(period), thread_([this] { watch(); }) {}

WebProcessGuard::~WebProcessGuard() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_asked_.notify_one();
  thread_.join();
}

bool WebProcessGuard::ended_one_since(Clock::time_point since) const {
  return last_end_.load() >= since.time_since_epoch().count();
}

void WebProcessGuard::watch() {
  std::unique_lock lock(mutex_);
  while (!stop_asked_.wait_for(lock, period_, [this] { return stopping_; })) {
    lock.unlock();
    check_once();
    lock.lock();
  }
}

// The processes are listed again at every check: the engine starts one for a new page at any time.
// Descendants, not children: a sandboxed web process runs under its sandbox's wrapper.
// The time of an end is noted before the signal, so that whoever hears of the end hears why.
void WebProcessGuard::check_once() {
  auto processes = watch_descendant_processes(marker_);
  if (!processes) return;
  for (const WatchedProcess& process : *processes) {
    const auto resident = resident_bytes(process);
    if (!resident || *resident <= limit_bytes_) continue;
    last_end_.store(Clock::now().time_since_epoch().count());
    if (end_watched_process(process.watch)) {
      std::fprintf(stderr, "brenlo: web process %d ended: %llu MiB resident, past the limit of %llu MiB\n",
                   static_cast<int>(process.pid), static_cast<unsigned long long>(*resident >> 20),
                   static_cast<unsigned long long>(limit_bytes_ >> 20));
    }
  }
}

}  // namespace brenlo::shell
