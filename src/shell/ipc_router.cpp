/*
 * Routes one page message at a time: it is parsed, its key compared, and its command name picks
 * one of two paths. Built-in names pass the capability check and then run; other names become a
 * CommandRequest that carries a responder and a channel opener. Both paths end in the same
 * PageReply, with failures wrapped as error envelopes. Work that may finish on another thread
 * comes back through post_to_main_thread.
 */
#include "shell/ipc_router.h"

#include <atomic>
#include <memory>

#include "lib/dispatch.h"
#include "shell/backend.h"
#include "shell/builtin_commands.h"
#include "shell/page_delivery.h"
#include "shell/page_protocol.h"
#include "shell/permissions.h"
#include "shell/reply_in_memory.h"
#include "shell/shell_state.h"

namespace brenlo::shell {

// Each opened reference gets its own counter and gone flag, held by shared pointers because the
// send function and its queued tasks outlive this call.
ChannelOpener page_channel_opener(std::string label) {
  return [label = std::move(label)](const Json& reference) -> std::optional<Channel> {
    const auto id = channel_reference_id(reference);
    if (!id) return std::nullopt;
    auto next_index = std::make_shared<std::atomic<std::uint64_t>>(0);
    // Set on the main thread once a message found no window: the sender learns it at its next post.
    auto window_gone = std::make_shared<std::atomic<bool>>(false);
    return Channel{*id, [label, id = *id, next_index, window_gone](const Json& message) {
                     if (window_gone->load()) return false;
                     const std::uint64_t index = next_index->fetch_add(1);
                     // The number is taken before the task is queued, so two threads may queue in
                     // the opposite order; the index in the script still shows which came first.
                     post_to_main_thread([label, window_gone, script = channel_delivery_script(id, index, message)] {
                       if (!deliver_to_page(label, script)) window_gone->store(true);
                     });
                     // True means queued, not delivered: the post that finds the window gone has
                     // already answered true.
                     return true;
                   }};
  };
}

namespace {

void run_builtin(std::string_view label, const PageMessage& message, PageReply reply) {
  // Existence is tested before permission, so a misspelt name is reported as unknown rather than
  // as refused.
  if (!builtin_exists(message.command)) return reply(error_envelope(unknown_command_text(message.command)));
  if (!builtin_command_allowed(shell_state().context->capabilities, label, message.command)) {
    return reply(error_envelope(builtin_refusal_text(message.command, label)));
  }
  run_builtin_command(label, message.command, message.args, [reply = std::move(reply)](BuiltinResult result) {
    reply(result ? reply_envelope(true, dump_compact(*result)) : error_envelope(result.error()));
  });
}

void run_app_command(std::string_view label, PageMessage message, PageReply reply) {
  // Replies of asynchronous commands come from worker threads; they join the main thread's queue
  // behind any channel message the command posted before answering.
  Responder respond = [reply](IpcReply answer) {
    post_to_main_thread([reply, envelope = reply_envelope(answer.ok, answer.json)] { reply(envelope); });
  };
  if (message.memory_reply) {
    respond = [reply, label = std::string(label), request = *message.memory_reply](IpcReply answer) {
      reply_in_memory(label, request, std::move(answer), reply);
    };
  }
  // Copied because the command is moved into the request below, while the error text still needs
  // it.
  const std::string name = message.command;
  CommandRequest request{std::move(message.command), std::move(message.args), std::move(respond),
                         page_channel_opener(std::string(label)), std::string(label)};
  if (!dispatch_command(*shell_state().app, std::move(request))) reply(error_envelope(unknown_command_text(name)));
}

}  // namespace

void handle_page_message(std::string_view label, std::string_view text, PageReply reply) {
  auto message = read_page_message(text);
  if (!message) return reply(error_envelope(message.error()));
  if (message->key != shell_state().context->ipc_key) {
    return reply(error_envelope("IPC refused: the calling page is not one of the application's pages"));
  }
  if (is_builtin_name(message->command)) return run_builtin(label, *message, std::move(reply));
  run_app_command(label, std::move(*message), std::move(reply));
}

}  // namespace brenlo::shell
