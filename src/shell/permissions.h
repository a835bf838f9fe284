// Which of the shell's built-in commands a window may call. Each kind of window has one capability
// (compiled in from capabilities/<kind>.json): the label patterns it applies to ("*" stands for
// any run of characters) and the permissions it grants. A permission is either one command's
// allowance ("core:window:allow-minimize") or a named set of others ("core:window:default",
// "core:default"). The program's own commands are not subject to capabilities.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_error.h"

namespace brenlo::shell {

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;  // label patterns
  std::set<std::string> commands;    // built-in command names ("window|minimize"), sets expanded
};

using Capabilities = std::vector<Capability>;

// Reads capability files (JSON objects with "identifier", "windows" and "permissions") and expands
// their permissions. A file that does not parse, or names a permission the shell does not know,
// is an error (the files are compiled in, so that is a build mistake).
Result<Capabilities> resolve_capabilities(std::span<const std::string_view> capability_files);

// Whether a label pattern covers a label: exact text, with "*" matching any run of characters.
bool label_matches(std::string_view pattern, std::string_view label);

// Whether any capability that covers `label` grants the built-in `command`.
bool builtin_command_allowed(const Capabilities& capabilities, std::string_view label, std::string_view command);

// The refusal text for a built-in command the calling window may not use.
std::string builtin_refusal_text(std::string_view command, std::string_view label);

}  // namespace brenlo::shell
