// Runs one command through the dispatcher, as a window would, and waits for its answer.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "ai_state/app_context.h"
#include "commands/bindings.h"
#include "lib/dispatch.h"

namespace brenlo::testing {

struct Answer {
  bool ok = false;
  Json value;  // the result, or the error text as a JSON string

  std::string error_text() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

// The reply as the dispatcher gave it, unparsed; nullopt when it did not know the command. Binds
// every command on first use. A channel argument is read by `open_channel` (none given: every
// channel argument is refused).
inline std::optional<IpcReply> call_command_reply(AppContext& app, const std::string& name,
                                                  Json payload = Json::object(), ChannelOpener open_channel = {}) {
  static const bool bound = (bind_all_commands(), true);
  (void)bound;
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<IpcReply> reply;
  Responder respond = [&](IpcReply r) {
    std::lock_guard lock(mutex);
    reply = std::move(r);
    answered.notify_one();
  };
  if (!dispatch_command(app, {name, std::move(payload), respond, std::move(open_channel), ""})) return std::nullopt;
  std::unique_lock lock(mutex);
  answered.wait(lock, [&] { return reply.has_value(); });
  return reply;
}

// call_command_reply with the reply parsed.
inline std::optional<Answer> call_command(AppContext& app, const std::string& name, Json payload = Json::object(),
                                          ChannelOpener open_channel = {}) {
  auto reply = call_command_reply(app, name, std::move(payload), std::move(open_channel));
  if (!reply) return std::nullopt;
  return Answer{reply->ok, Json::parse(reply->json)};
}

// The answer of a command the test expects to be bound: an unknown one fails the test and answers
// not ok.
inline Answer call_bound_command(AppContext& app, const std::string& name, Json payload = Json::object()) {
  auto answer = call_command(app, name, std::move(payload));
  if (!answer) ADD_FAILURE() << name << " is not bound";
  return answer.value_or(Answer{});
}

}  // namespace brenlo::testing
