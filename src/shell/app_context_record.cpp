/*
 * Gathers the compiled-in texts, the fixed names and the main window's options into one context
 * record. The capability files are resolved first, so a failure returns before any of the record
 * is filled. A random key is then drawn and written into the bridge script, which is why the key
 * must be set before the script list is built.
 */
#include "shell/app_context_record.h"

#include "shell/app_origin.h"
#include "shell/compiled_texts.h"
#include "shell/content_policy.h"
#include "shell/random_token.h"

namespace brenlo::shell {
namespace {

constexpr std::string_view kIpcKeyPlaceholder = "__BRENLO_IPC_KEY__";

WindowOptions main_window_options() {
  WindowOptions main;
  main.label = "main";
  main.url = app_url("index.html");
  main.title = "Brenlo";
  main.width = 1280;
  main.height = 800;
  main.min_width = 960;
  main.min_height = 640;
  main.visible = false;  // shown by the setup step, its timer or its fallback
  main.decorations = false;
  main.center = true;
  return main;
}

std::string with_ipc_key(std::string_view script, std::string_view key) {
  std::string text(script);
  // Replaces the first placeholder only; a script without one comes back unchanged.
  if (const auto at = text.find(kIpcKeyPlaceholder); at != std::string::npos) {
    text.replace(at, kIpcKeyPlaceholder.size(), key);
  }
  return text;
}

}  // namespace

Result<ShellAppContext> build_app_context(const EmbeddedTable& files) {
  auto capabilities = resolve_capabilities(capability_texts());
  if (!capabilities) return fail(capabilities.error());

  ShellAppContext context;
  context.package = {"Brenlo Desktop", BRENLO_VERSION, "brenlo", "Brenlo 桌面客户端基础框架", BRENLO_PACKAGE_NAME};
  context.product_name = "Brenlo Desktop";
  context.identifier = "app.brenlo.desktop";
  context.main_window = main_window_options();
  context.content_policy = base_content_policy();
  context.default_icon_rgba = default_icon_pixels();
  context.files = files;
  context.capabilities = std::move(*capabilities);
  context.ipc_key = random_token();
  // The bridge script comes first in the injection order and is the only one given the key.
  context.global_scripts = {with_ipc_key(bridge_script_text(), context.ipc_key), std::string(dialog_script_text()),
                            std::string(opener_script_text())};
  return context;
}

}  // namespace brenlo::shell
