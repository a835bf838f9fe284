// The application context: everything the shell needs before its first window exists, fixed at
// build time and assembled once at start-up (on a thread of its own, then handed to the shell).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lib/app_error.h"
#include "shell/embedded_table.h"
#include "shell/permissions.h"
#include "shell/window_options.h"

namespace brenlo::shell {

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct ShellAppContext {
  PackageInfo package;
  std::string product_name;
  std::string identifier;        // reverse-domain name; the per-user folders are named after it
  WindowOptions main_window;     // the one window the shell creates by itself, hidden
  std::string content_policy;    // the base policy; pages extend it per response
  std::span<const std::uint8_t> default_icon_rgba;  // 16 x 16 RGBA pixels
  EmbeddedTable files;
  Capabilities capabilities;
  std::string ipc_key;                      // per process; pages prove their origin with it
  std::vector<std::string> global_scripts;  // injected into every page, in order; the window's
                                            // label is filled in per window
};

inline constexpr std::string_view kWindowLabelPlaceholder = "__BRENLO_WINDOW_LABEL__";

// Assembles the context around the given file table. Fails only when a compiled-in value does not
// parse (a capability file), which is a build mistake.
Result<ShellAppContext> build_app_context(const EmbeddedTable& files);

}  // namespace brenlo::shell
