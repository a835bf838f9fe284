/*
 * Turns capability files into flat sets of command names once, so that a later check needs only a
 * set lookup and a label match. resolve_capabilities reads each file, and expand_permission
 * follows named sets through the catalogue down to single commands. builtin_command_allowed then
 * searches the result and refuses whatever no capability grants.
 */
#include "shell/permissions.h"

#include <map>

#include "lib/json.h"

namespace brenlo::shell {
namespace {

// One catalogue entry; the views point at string literals, so they stay valid for the life of the
// program.
struct Permission {
  std::vector<std::string_view> commands;  // allowed directly
  std::vector<std::string_view> includes;  // other permissions granted with it
};

// Every permission the shell knows. The default sets allow what cannot move, resize, close or
// create a window (queries, events, the drag region's double-click maximize); the rest is granted
// command by command.
const std::map<std::string_view, Permission>& permission_catalogue() {
  static const std::map<std::string_view, Permission> catalogue = {
      {"core:default", {{}, {"core:event:default", "core:window:default"}}},

      {"core:event:default",
       {{}, {"core:event:allow-listen", "core:event:allow-unlisten", "core:event:allow-emit",
             "core:event:allow-emit-to"}}},
      {"core:event:allow-listen", {{"event|listen"}, {}}},
      {"core:event:allow-unlisten", {{"event|unlisten"}, {}}},
      {"core:event:allow-emit", {{"event|emit"}, {}}},
      {"core:event:allow-emit-to", {{"event|emit_to"}, {}}},

      {"core:window:default",
       {{}, {"core:window:allow-get-all-windows", "core:window:allow-is-maximized",
             "core:window:allow-internal-toggle-maximize"}}},
      {"core:window:allow-get-all-windows", {{"window|get_all_windows"}, {}}},
      {"core:window:allow-is-maximized", {{"window|is_maximized"}, {}}},
      {"core:window:allow-internal-toggle-maximize", {{"window|internal_toggle_maximize"}, {}}},
      {"core:window:allow-close", {{"window|close"}, {}}},
      {"core:window:allow-destroy", {{"window|destroy"}, {}}},
      {"core:window:allow-minimize", {{"window|minimize"}, {}}},
      {"core:window:allow-toggle-maximize", {{"window|toggle_maximize"}, {}}},
      {"core:window:allow-start-dragging", {{"window|start_dragging"}, {}}},
      {"core:window:allow-set-focus", {{"window|set_focus"}, {}}},

      {"core:webview:allow-create-webview-window", {{"webview|create_webview_window"}, {}}},

      {"opener:default", {{}, {"opener:allow-open-url", "opener:allow-reveal-item-in-dir"}}},
      {"opener:allow-open-url", {{"opener|open_url"}, {}}},
      {"opener:allow-reveal-item-in-dir", {{"opener|reveal_item_in_dir"}, {}}},

      {"dialog:default", {{}, {"dialog:allow-message", "dialog:allow-confirm"}}},
      {"dialog:allow-message", {{"dialog|message"}, {}}},
      {"dialog:allow-confirm", {{"dialog|confirm"}, {}}},

      {"core:data:allow-send-to-page", {{"data|send_to_page"}, {}}},
  };
  return catalogue;
}

// Adds the entry's own commands, then recurses into its includes: "core:default" ends as four
// event and three window commands. The set absorbs duplicates. The catalogue must stay free of
// cycles, since nothing here stops an entry that includes itself. On failure the commands added so
// far remain in the set, and read_capability drops the whole capability.
Result<void> expand_permission(std::string_view identifier, std::set<std::string>& commands) {
  const auto& catalogue = permission_catalogue();
  const auto found = catalogue.find(identifier);
  if (found == catalogue.end()) return fail(internal_error("unknown permission " + std::string(identifier)));
  commands.insert(found->second.commands.begin(), found->second.commands.end());
  for (std::string_view included : found->second.includes) {
    if (auto expanded = expand_permission(included, commands); !expanded) return expanded;
  }
  return {};
}

Result<Capability> read_capability(std::string_view text) {
  std::string parse_error;
  const auto json = parse_json(text, &parse_error);
  if (!json) return fail(internal_error("capability file: " + parse_error));
  // A missing field or one of the wrong type throws from at() or get(); the catch below turns that
  // into an error result like the others.
  try {
    Capability capability;
    capability.identifier = json->at("identifier").get<std::string>();
    capability.windows = json->at("windows").get<std::vector<std::string>>();
    for (const auto& permission : json->at("permissions")) {
      if (auto expanded = expand_permission(permission.get<std::string>(), capability.commands); !expanded) {
        return fail(expanded.error());
      }
    }
    return capability;
  } catch (const Json::exception& e) {
    return fail(internal_error(std::string("capability file: ") + e.what()));
  }
}

}  // namespace

Result<Capabilities> resolve_capabilities(std::span<const std::string_view> capability_files) {
  Capabilities capabilities;
  for (std::string_view text : capability_files) {
    auto capability = read_capability(text);
    // One bad file fails the whole call, so no partial list of capabilities is returned.
    if (!capability) return fail(capability.error());
    capabilities.push_back(std::move(*capability));
  }
  return capabilities;
}

// Text before the first star must match exactly; the rest of the pattern is tried recursively at
// each later position, which also handles further stars. For "doc-*-x" and "doc-1-x" the head is
// "doc-"; "-x" fails against "1-x" at cut 4 and matches at cut 5.
bool label_matches(std::string_view pattern, std::string_view label) {
  const auto star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == label;
  const std::string_view head = pattern.substr(0, star);
  if (!label.starts_with(head)) return false;
  // Try every split of the rest; patterns are short, labels too.
  const std::string_view rest_pattern = pattern.substr(star + 1);
  // The bound includes label.size(), so a trailing star also matches an empty run: "doc-*" covers
  // "doc-".
  for (std::size_t cut = head.size(); cut <= label.size(); ++cut) {
    if (label_matches(rest_pattern, label.substr(cut))) return true;
  }
  return false;
}

// The command and the window must be covered by the same capability; a command granted in one does
// not combine with a window pattern of another. With no capabilities the answer is false.
bool builtin_command_allowed(const Capabilities& capabilities, std::string_view label, std::string_view command) {
  for (const Capability& capability : capabilities) {
    if (!capability.commands.contains(std::string(command))) continue;
    for (const std::string& pattern : capability.windows) {
      if (label_matches(pattern, label)) return true;
    }
  }
  return false;
}

std::string builtin_refusal_text(std::string_view command, std::string_view label) {
  return "Command " + std::string(command) + " is not allowed in window \"" + std::string(label) + "\"";
}

}  // namespace brenlo::shell
