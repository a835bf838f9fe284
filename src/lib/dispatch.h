// The command dispatcher: every request of every window (or of brenlo-ipc) comes here. It finds the
// command by exact name, reads the arguments by the table's kinds, runs the body where the table
// says (sync: on the calling thread; async: as a task on the async runtime) and answers once.
//
// Bodies are bound by name at start-up, before the first request; a command whose body is not
// bound answers exactly as an unknown name does.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lib/app_error.h"
#include "lib/command_args.h"
#include "lib/json.h"

namespace brenlo {

// The process's managed state and shell (ai_state/app_context.h), which the dispatcher only hands
// on to the bodies.
struct AppContext;

// One answer: the result as compact JSON text, or the error text as a JSON string.
struct IpcReply {
  bool ok = false;
  std::string json;
};

// Called exactly once per answered request, possibly from a worker thread.
using Responder = std::function<void(IpcReply)>;

struct CommandRequest {
  std::string name;
  Json payload;               // an object whose members are the named arguments
  Responder respond;
  ChannelOpener open_channel; // how this transport turns a channel reference into a channel
  std::string window_label;   // the calling window; empty for brenlo-ipc
};

struct CommandCall {
  const CommandArgs& args;
  AppContext& app;
  const std::string& window_label;
};

using CommandBody = std::function<Result<Json>(CommandCall& call)>;

// A body that makes its success reply itself, for results so large that building a Json value
// first would cost more than the command's own work. The reply must be the one json_reply would
// make of the equivalent Json value.
using CommandReplyBody = std::function<Result<IpcReply>(CommandCall& call)>;

// Binds a body (and the reader of its Record argument, if it has one) to a table name.
// Call before the first dispatch; binding an unknown name is a programming error and aborts.
void bind_command(std::string_view name, CommandBody body, RecordReader record_reader = {});
void bind_reply_command(std::string_view name, CommandReplyBody body, RecordReader record_reader = {});

// Binds the bodies the dispatcher holds itself (ping, app_info).
void bind_core_commands();

// True when the name is a command with a body: the request has been answered, or a started task
// will answer it. False otherwise: the request is dropped unanswered and the caller answers
// unknown_command_text(name).
bool dispatch_command(AppContext& app, CommandRequest request);

// "Command <name> not found".
std::string unknown_command_text(std::string_view name);

// The reply of a successful body: the result's compact JSON text, with any byte that is not
// valid UTF-8 (a file name on a disk that does not use it) written as U+FFFD.
IpcReply json_reply(const Json& result);

// The IPC error value of an AppError: its rendered text as a JSON string.
IpcReply app_error_to_ipc(const AppError& error);

}  // namespace brenlo
