/*
 * Works out folder paths from the environment and from the link /proc/self/exe, without checking
 * that the folders exist.
 */
#include "platform/folders.h"

#include <cstdlib>

namespace brenlo {
namespace {

constexpr const char* kAppIdentifier = "app.brenlo.desktop";

std::optional<std::filesystem::path> absolute_env_path(const char* name) {
  const char* value = std::getenv(name);
  // An empty or relative value counts as unset, so the result never depends on the working folder.
  if (value == nullptr || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> home_dir() { return absolute_env_path("HOME"); }

std::optional<std::filesystem::path> executable_dir() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !executable.has_parent_path()) return std::nullopt;
  return executable.parent_path();
}

std::optional<std::filesystem::path> app_data_dir() {
  // XDG_CONFIG_HOME wins; HOME=/home/u alone gives /home/u/.config/app.brenlo.desktop.
  if (auto config_home = absolute_env_path("XDG_CONFIG_HOME")) return *config_home / kAppIdentifier;
  if (auto home = home_dir()) return *home / ".config" / kAppIdentifier;
  return std::nullopt;
}

}  // namespace brenlo
