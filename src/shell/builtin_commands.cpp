/*
 * Looks a built-in up by name in a fixed table and runs its handler on a record of the caller, the
 * arguments and the reply. Most handlers answer before they return; the dialogs and the data
 * transfer move the reply out of the record and pass it on. A missing or mistyped argument usually
 * surfaces as an exception, which run_builtin_command turns into an error reply, so a handler must
 * read its arguments before it answers or gives the reply away.
 */
#include "shell/builtin_commands.h"

#include <map>

#include "shell/backend.h"
#include "shell/event_registry.h"
#include "shell/ipc_router.h"
#include "shell/opener.h"
#include "shell/page_data.h"
#include "shell/shell_state.h"
#include "shell/window_events.h"

namespace brenlo::shell {
namespace {

// Lives on the stack of run_builtin_command, and `caller` and `args` refer to data owned further
// up. Work that outlasts the handler must take its own copies and move the reply out.
struct BuiltinCall {
  std::string_view caller;
  const Json& args;
  BuiltinReply reply;
};

using Builtin = void (*)(BuiltinCall&);

std::string text_arg(const Json& args, const char* key) {
  const auto found = args.find(key);
  // The throw ends the handler and reaches the page as an error reply, such as "invalid args for
  // event|listen: missing text event".
  if (found == args.end() || !found->is_string()) throw std::invalid_argument(std::string("missing text ") + key);
  return found->get<std::string>();
}

// The window a window command acts on: args.label, else the caller.
std::string target_label(const BuiltinCall& call) {
  const auto found = call.args.find("label");
  // A label that is not text counts as absent: the command then acts on the caller's window
  // instead of failing.
  return found != call.args.end() && found->is_string() ? found->get<std::string>() : std::string(call.caller);
}

// Success without a value is sent to the page as null, a failure as its rendered text.
void answer(BuiltinCall& call, const Result<void>& done) {
  if (done) call.reply(Json(nullptr));
  else call.reply(std::unexpected(render_app_error(done.error())));
}

// The action is a template argument, so each instance is a plain function whose address fits the
// table's Builtin pointer.
template <Result<void> (*Action)(std::string_view)>
void window_action(BuiltinCall& call) {
  answer(call, Action(target_label(call)));
}

// Answers before acting: the window that asks may be the one that goes.
void close_window(BuiltinCall& call) {
  const std::string label = target_label(call);
  // Checked first because the reply goes out before the close, when a missing window could no
  // longer be reported.
  if (!window_exists(label)) return call.reply(std::unexpected("window not found: " + label));
  call.reply(Json(nullptr));
  handle_close_request(label);
}

// Replies in the same order as close_window, but goes straight to the backend instead of through
// handle_close_request. The result of the destruction is dropped because the reply has already
// gone.
void destroy(BuiltinCall& call) {
  const std::string label = target_label(call);
  if (!window_exists(label)) return call.reply(std::unexpected("window not found: " + label));
  call.reply(Json(nullptr));
  (void)destroy_window(label);
}

void is_maximized(BuiltinCall& call) {
  auto maximized = window_is_maximized(target_label(call));
  if (maximized) call.reply(Json(*maximized));
  else call.reply(std::unexpected(render_app_error(maximized.error())));
}

void get_all_windows(BuiltinCall& call) { call.reply(Json(window_labels())); }

void create_webview_window(BuiltinCall& call) {
  auto options = read_window_options(call.args);
  if (!options) return call.reply(std::unexpected(options.error()));
  if (window_exists(options->label)) {
    return call.reply(std::unexpected("a window with label \"" + options->label + "\" already exists"));
  }
  const Result<void> created = create_window(*options);
  // Called only for a window that exists, and before the reply, so the core has handled the new
  // window by the time its creator hears of it.
  if (created) handle_window_created(options->label);
  answer(call, created);
}

void listen(BuiltinCall& call) {
  const std::string event = text_arg(call.args, "event");
  if (!valid_event_name(event)) return call.reply(std::unexpected("invalid event name " + event));
  std::optional<std::string> target;
  if (const auto found = call.args.find("target"); found != call.args.end() && found->is_string()) {
    target = found->get<std::string>();
  }
  // The arguments are built before add_listener runs, so a missing handler throws and leaves no
  // listener behind.
  add_listener(shell_state().events,
               {std::string(call.caller), call.args.at("handler").get<std::uint64_t>(), event, std::move(target)});
  call.reply(Json(nullptr));
}

void unlisten(BuiltinCall& call) {
  // The owner is the calling window, not an argument; the page names its listener by the handler
  // id alone.
  remove_listener(shell_state().events, call.caller, call.args.at("handler").get<std::uint64_t>());
  call.reply(Json(nullptr));
}

void emit_to(BuiltinCall& call, std::optional<std::string> target) {
  const std::string event = text_arg(call.args, "event");
  // Names with the shell's own prefix are refused here but not in listen: pages may hear such
  // events, not send them.
  if (!valid_event_name(event) || event.starts_with(kShellEventPrefix)) {
    return call.reply(std::unexpected("invalid event name " + event));
  }
  const auto payload = call.args.find("payload");
  // An event without a payload is sent with null. An empty target comes from the plain emit
  // command.
  emit_event(event, payload != call.args.end() ? *payload : Json(nullptr), target);
  call.reply(Json(nullptr));
}

void emit(BuiltinCall& call) { emit_to(call, std::nullopt); }
// Unlike in listen, the target is required: without it text_arg throws and nothing is emitted.
void emit_to_label(BuiltinCall& call) { emit_to(call, text_arg(call.args, "target")); }

void open_url_command(BuiltinCall& call) { answer(call, open_url(text_arg(call.args, "url"))); }
void reveal_item_command(BuiltinCall& call) { answer(call, reveal_item_in_dir(text_arg(call.args, "path"))); }

void message_dialog(BuiltinCall& call, bool ask) {
  const std::string text = text_arg(call.args, "message");
  // The answer may come after this handler has returned and its record is gone, so the closure
  // takes the reply with it.
  run_message_dialog(text, ask, [reply = std::move(call.reply)](bool accepted) { reply(Json(accepted)); });
}
void message(BuiltinCall& call) { message_dialog(call, false); }
void confirm(BuiltinCall& call) { message_dialog(call, true); }

// Every argument is read before the reply is handed on: a wrong one must still be answered.
void send_to_page(BuiltinCall& call) {
  std::string path = text_arg(call.args, "path");
  const auto request = call.args.at("request").get<std::uint64_t>();
  std::optional<Channel> progress;
  if (const auto found = call.args.find("progress"); found != call.args.end()) {
    // The channel is opened for the calling window; without the argument, `progress` stays empty.
    progress = page_channel_opener(std::string(call.caller))(*found);
  }
  send_data_to_page(std::string(call.caller), std::move(path), request, std::move(progress), std::move(call.reply));
}

const std::map<std::string_view, Builtin>& builtins() {
  // The keys are views of string literals, which last as long as the program. Both maximize names
  // lead to the same action.
  static const std::map<std::string_view, Builtin> table = {
      {"event|listen", listen},
      {"event|unlisten", unlisten},
      {"event|emit", emit},
      {"event|emit_to", emit_to_label},
      {"window|get_all_windows", get_all_windows},
      {"window|is_maximized", is_maximized},
      {"window|internal_toggle_maximize", window_action<toggle_maximize_window>},
      {"window|toggle_maximize", window_action<toggle_maximize_window>},
      {"window|minimize", window_action<minimize_window>},
      {"window|start_dragging", window_action<start_dragging_window>},
      {"window|set_focus", window_action<focus_window>},
      {"window|close", close_window},
      {"window|destroy", destroy},
      {"webview|create_webview_window", create_webview_window},
      {"opener|open_url", open_url_command},
      {"opener|reveal_item_in_dir", reveal_item_command},
      {"dialog|message", message},
      {"dialog|confirm", confirm},
      {"data|send_to_page", send_to_page},
  };
  return table;
}

}  // namespace

bool is_builtin_name(std::string_view command) { return command.find('|') != std::string_view::npos; }

bool builtin_exists(std::string_view command) { return builtins().contains(command); }

void run_builtin_command(std::string_view caller, std::string_view command, const Json& args, BuiltinReply reply) {
  BuiltinCall call{caller, args, std::move(reply)};
  try {
    // An unknown name makes at throw too, so it is answered with the same "invalid args" error as
    // a bad argument.
    builtins().at(command)(call);
  } catch (const std::exception& e) {
    // Arguments of the wrong shape; the reply has not been sent in that case.
    call.reply(std::unexpected(std::string("invalid args for ") + std::string(command) + ": " + e.what()));
  }
}

}  // namespace brenlo::shell
