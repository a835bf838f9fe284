// The back end's one-time initialisations that need no window, shared by the desktop program's
// setup step and by brenlo-ipc: a configuration without repositories gets its first one, the UI
// language follows the stored locale, and the path guard starts counting the configured roots.
// Call once, before any thread that reads repositories starts.
#pragma once

#include <filesystem>
#include <vector>

#include "config/app_config.h"

namespace brenlo {

// Answers the configuration as it stands afterwards. Never fails.
AppConfig start_backend_state();

// Deletes the temporary files that saves of processes no longer running left below the repository
// roots (as repository_roots gives them; sweep_stale_temporary_files). Walks every root, and
// reads nothing else: it may run on a thread of its own.
void sweep_repository_temporary_files(const std::vector<std::filesystem::path>& roots);

}  // namespace brenlo
