/*
 * Puts the stored configuration into effect at start-up and sweeps stale temporary files root by
 * root.
 */
#include "config/backend_start.h"

#include "lib/ui_language.h"
#include "path_guard/path_guard.h"
#include "platform/atomic_file.h"

namespace brenlo {

AppConfig start_backend_state() {
  AppConfig config = ensure_repository_list();
  set_ui_language(parse_ui_language(config.locale) == UiLanguage::English);
  // Hands over the function, not its result, so the guard can ask again later.
  mark_path_guard_app_ready(configured_repository_roots);
  return config;
}

void sweep_repository_temporary_files(const std::vector<std::filesystem::path>& roots) {
  for (const std::filesystem::path& root : roots) sweep_stale_temporary_files(root);
}

}  // namespace brenlo
