// Folders of the application's own folder ($XDG_CONFIG_HOME/app.brenlo.desktop) that hold what the
// program keeps for the user outside any repository (offline drafts, unsaved notes).
#pragma once

#include <filesystem>
#include <string_view>

#include "lib/app_error.h"

namespace brenlo {

// The folder `name` of the application's folder, created when missing (the application's folder
// itself is made private by the configuration store). Errors (internal): "获取数据目录失败：…",
// and `failure` followed by the system's reason when the folder cannot be made.
Result<std::filesystem::path> app_subfolder(std::string_view name, std::string_view failure);

}  // namespace brenlo
