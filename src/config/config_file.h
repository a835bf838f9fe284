// Internal to the configuration store: the configuration lock and the save to call while holding it.
//
// The lock is the process's mutex, then an advisory flock on "brenlo-config.json.lock" beside the
// file, so that the desktop program, brenlo-ipc and a second window never lose each other's
// changes. Every load-change-save of the file holds it from the load to the end of the save.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

#include "config/app_config.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"

namespace brenlo {

struct ConfigLock {
  std::unique_lock<std::mutex> in_process;
  FileLock across_processes;
  std::filesystem::path config_path;  // app_config_path()
};

// Blocks until both locks are held. Errors: those of app_config_path, "锁定配置文件失败：…" (internal).
Result<ConfigLock> lock_app_config();

// save_app_config for a caller that holds `lock`.
Result<void> save_app_config_locked(const ConfigLock& lock, const AppConfig& config);

// What identifies one state of the configuration file `config_file` (links followed): nullopt
// when it is missing or cannot be looked at. Take it before reading the file, or after writing it
// under the lock, so that a stamp is never paired with older contents than its own.
std::optional<FileInfo> config_file_stamp(const std::filesystem::path& config_file);

// Keeps the repository roots of `config`, read from or written to `config_file` as `stamp`, for
// configured_repository_roots.
void remember_stored_roots(const std::filesystem::path& config_file, const std::optional<FileInfo>& stamp,
                           const AppConfig& config);

}  // namespace brenlo
