// The shell's built-in commands that pages call through the same bridge as the program's own
// commands, named "<plugin>|<command>" (e.g. "window|minimize"). Whether a window may call one is
// decided by its capability (permissions.h) before it runs. Main thread only.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "lib/json.h"

namespace brenlo::shell {

using BuiltinResult = std::expected<Json, std::string>;  // the reply, or an error text
using BuiltinReply = std::function<void(BuiltinResult)>;

// Built-in names are the ones with a "|"; the program's own commands never have one.
bool is_builtin_name(std::string_view command);

// Whether the shell has a built-in of this name.
bool builtin_exists(std::string_view command);

// Runs a known built-in for a page of window `caller`; answers through `reply`, at once or (for a
// dialog) once the user has answered. Window commands act on args.label, by default the caller.
void run_builtin_command(std::string_view caller, std::string_view command, const Json& args, BuiltinReply reply);

}  // namespace brenlo::shell
