// A channel for command tests: every message posted on it is kept, in posting order, and a test
// can wait for a message or make the receiver go away (later posts then fail, as a closed window's
// do). Pass opener() to call_command; any channel id is accepted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/command_args.h"
#include "lib/json.h"

namespace brenlo::testing {

class ChannelRecorder {
 public:
  ChannelOpener opener() {
    return [state = state_](const Json& reference) -> std::optional<Channel> {
      if (!reference.is_number_integer() || reference.get<std::int64_t>() < 0) return std::nullopt;
      return Channel{reference.get<std::uint64_t>(), [state](const Json& message) { return state->post(message); }};
    };
  }

  std::vector<Json> messages() const {
    std::lock_guard lock(state_->mutex);
    return state_->messages;
  }

  // The kinds of the messages, in order.
  std::vector<std::string> kinds() const {
    std::vector<std::string> kinds;
    for (const Json& message : messages()) kinds.push_back(message.value("kind", ""));
    return kinds;
  }

  // Waits (without a time limit: a hung test is ended by ctest) until `ready` holds for the
  // messages so far.
  void wait_until(const std::function<bool(const std::vector<Json>&)>& ready) const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return ready(state_->messages); });
  }

  // Runs `react` on every message as it is posted (on the poster's thread); its answer is the
  // post's answer (false: the receiver is gone from then on).
  void on_post(std::function<bool(const Json&)> react) {
    std::lock_guard lock(state_->mutex);
    state_->react = std::move(react);
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Json> messages;
    std::function<bool(const Json&)> react;
    bool gone = false;

    bool post(const Json& message) {
      std::function<bool(const Json&)> react_now;
      {
        std::lock_guard lock(mutex);
        if (gone) return false;
        react_now = react;
      }
      const bool taken = !react_now || react_now(message);
      std::lock_guard lock(mutex);
      if (!taken) {
        gone = true;
        return false;
      }
      messages.push_back(message);
      changed.notify_all();
      return true;
    }
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace brenlo::testing
