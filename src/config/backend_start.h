// The back end's one-time initialisations that need no window, shared by the desktop program's
// setup step and by brenlo-ipc: a configuration without repositories gets its first one, the UI
// language follows the stored locale, and the path guard starts counting the configured roots.
// Call once, before any thread that reads repositories starts.
#pragma once

#include "config/app_config.h"

namespace brenlo {

// Answers the configuration as it stands afterwards. Never fails.
AppConfig start_backend_state();

// Deletes the temporary files that saves of processes no longer running left in the repository
// roots of `config` (sweep_stale_temporary_files). Walks every root: run it where a start may
// wait for it, once the configuration is settled.
void sweep_repository_temporary_files(const AppConfig& config);

}  // namespace brenlo
