// The native file dialogs: whenever the user picks a file or folder, the chosen path is granted to
// the path guard for exactly the access kinds its purpose needs, so that the file command that
// follows may use it although it lies outside every repository. A cancelled dialog answers null
// and grants nothing.
//
// Each dialog runs on the blocking pool while the calling task waits; the shell shows it on the
// GTK main thread. Without a shell (brenlo-ipc) every dialog command answers an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_state/app_context.h"
#include "lib/app_error.h"

namespace brenlo {

// The file name a save dialog proposes for `name`: its last component (either separator, a drive
// prefix skipped), trimmed; "document" when that leaves nothing, "." or "..".
std::string save_dialog_file_name(std::string_view name);

// The save dialog of pick_save_path: title "保存文件", the filter "文件" with `extensions` (none
// when empty), the proposed name from `default_name`. The chosen path is granted Read and Write.
// Answers the path as the dialog gave it, or nullopt when cancelled. Call it off the main thread.
Result<std::optional<std::string>> choose_save_path(AppContext& app, std::string_view default_name,
                                                    const std::vector<std::string>& extensions);

// Binds the six dialog commands.
void bind_path_dialog_commands();

}  // namespace brenlo
