#include "shell/page_data.h"

#include <expected>
#include <memory>
#include <utility>

#include "lib/runtime.h"
#include "platform/atomic_file.h"
#include "platform/sealed_memory.h"
#include "shell/backend.h"
#include "shell/data_routes.h"
#include "shell/page_delivery.h"

namespace brenlo::shell {
namespace {

// A route calls its progress one call at a time, so the threshold needs no lock.
DataProgress progress_messages(std::optional<Channel> channel) {
  if (!channel) return {};
  return [channel = std::move(*channel), next = std::make_shared<std::uint64_t>(0)](std::uint64_t received,
                                                                                   std::uint64_t length) {
    if (received < *next) return;
    *next = received + std::max<std::uint64_t>(1, length / kProgressSteps);
    channel.send(Json{{"received", received}, {"length", length}});
  };
}

std::string failure_text(const DataReply& data) {
  return data.body.bytes().empty() ? "HTTP " + std::to_string(data.status) : std::string(data.body.bytes());
}

// On the main thread: hands the memory file to the caller's page, then answers.
void deliver(const std::string& caller, std::uint64_t request, UniqueFd memory, std::uint64_t length,
             const BuiltinReply& reply) {
  if (!deliver_memory_to_page(caller, request, std::move(memory), length)) {
    return reply(std::unexpected("the page of window " + caller + " cannot take the data"));
  }
  reply(Json{{"length", length}});
}

// Hands a memory file holding the body to the main thread for delivery.
void post_delivery(const std::string& caller, std::uint64_t request, UniqueFd memory, std::uint64_t length,
                   const BuiltinReply& reply) {
  auto held = std::make_shared<UniqueFd>(std::move(memory));  // a task is copyable, a descriptor is not
  post_to_main_thread([caller, request, reply, held, length] { deliver(caller, request, std::move(*held), length, reply); });
}

// Copies a body of the route's own bytes into a new memory file (blocking pool).
void package_and_deliver(const std::string& caller, std::uint64_t request, const ReplyBody& body, const BuiltinReply& reply) {
  auto memory = sealed_memory_file("brenlo-page-data", body.bytes());
  if (!memory) {
    return post_to_main_thread([reply, text = "shared memory: " + memory.error().message()] { reply(std::unexpected(text)); });
  }
  post_delivery(caller, request, std::move(*memory), body.bytes().size(), reply);
}

// Reads a streamed body whole for copying into a memory file (blocking pool).
std::expected<ReplyBody, std::string> read_streamed(const StreamedFile& streamed) {
  std::string bytes;
  if (const auto error = read_open_file(streamed.file.get(), bytes, streamed.length)) return std::unexpected(error.message());
  return ReplyBody(std::move(bytes));
}

// The route's answer, on any thread (the main thread when the route has the data at once). A body
// that is a whole sealed memory file (a window's downloaded document) goes as it is; any other is
// copied into one on the blocking pool, a streamed file read whole first.
DataAnswer delivery_of(std::string caller, std::uint64_t request, BuiltinReply reply) {
  return [caller = std::move(caller), request, reply = std::move(reply)](DataReply data) {
    if (data.status != 200) {
      return post_to_main_thread([reply, text = failure_text(data)] { reply(std::unexpected(text)); });
    }
    if (auto file = data.body.whole_sealed_file()) {
      return post_delivery(caller, request, std::move(*file), data.body.bytes().size(), reply);
    }
    spawn_blocking([caller, request, reply, body = std::move(data.body), streamed = std::move(data.streamed)] {
      if (!streamed) return package_and_deliver(caller, request, body, reply);
      const auto read = read_streamed(*streamed);
      if (!read) return post_to_main_thread([reply, text = read.error()] { reply(std::unexpected(text)); });
      package_and_deliver(caller, request, *read, reply);
    });
  };
}

}  // namespace

void send_data_to_page(std::string caller, std::string path, std::uint64_t request, std::optional<Channel> progress,
                       BuiltinReply reply) {
  DataAnswer answer = delivery_of(caller, request, reply);
  if (!serve_data_route(path, caller, "", std::move(answer), progress_messages(std::move(progress)))) {
    reply(std::unexpected("no data at " + path));
  }
}

}  // namespace brenlo::shell
