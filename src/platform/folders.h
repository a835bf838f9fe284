// Where the program keeps its own files: one folder per user for configuration and data,
// $XDG_CONFIG_HOME/app.brenlo.desktop (by default ~/.config/app.brenlo.desktop).
#pragma once

#include <filesystem>
#include <optional>

namespace brenlo {

// The application's folder; not created here. Nullopt when neither XDG_CONFIG_HOME nor HOME is set.
std::optional<std::filesystem::path> app_data_dir();

// The user's home folder (HOME); nullopt when unset or empty.
std::optional<std::filesystem::path> home_dir();

// The folder of the running executable, where its helper programs and libraries lie beside it;
// nullopt when the system cannot say.
std::optional<std::filesystem::path> executable_dir();

}  // namespace brenlo
