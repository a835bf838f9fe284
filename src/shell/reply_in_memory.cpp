/*
 * Sends a command's result as a sealed memory file made on the calling thread, and its outcome
 * through `reply` in a task posted to the main thread. Each path posts one task, which calls
 * `reply` once.
 */
#include "shell/reply_in_memory.h"

#include <memory>
#include <utility>

#include "platform/sealed_memory.h"
#include "shell/backend.h"
#include "shell/page_delivery.h"
#include "shell/page_protocol.h"

namespace brenlo::shell {

void reply_in_memory(std::string label, std::uint64_t request, IpcReply answer, PageReply reply) {
  if (!answer.ok) {
    return post_to_main_thread([reply, envelope = reply_envelope(false, answer.json)] { reply(envelope); });
  }
  auto memory = sealed_memory_file("brenlo-command-reply", answer.json);
  if (!memory) {
    return post_to_main_thread([reply, text = "shared memory: " + memory.error().message()] { reply(error_envelope(text)); });
  }
  const std::uint64_t length = answer.json.size();
  auto held = std::make_shared<UniqueFd>(std::move(*memory));  // a task is copyable, a descriptor is not
  post_to_main_thread([label = std::move(label), request, length, held, reply] {
    if (!deliver_memory_to_page(label, request, std::move(*held), length)) {
      return reply(error_envelope("the page of window " + label + " cannot take the reply"));
    }
    // For a result whose JSON text is [1,2] the page is told a length of 5.
    reply(reply_envelope(true, dump_compact(Json{{"length", length}})));
  });
}

}  // namespace brenlo::shell
