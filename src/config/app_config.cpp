#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

#include "config/config_file.h"
#include "config/config_json.h"
#include "config/damaged_file.h"
#include "config/setting_rules.h"
#include "lib/text.h"
#include "path_guard/path_guard.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/secret_box.h"

namespace brenlo {
namespace {

// Far above any real configuration; a bigger file is treated as damaged rather than read.
constexpr std::uintmax_t kMaxConfigBytes = 16 * 1024 * 1024;

// What the file on disk holds. A missing or blank file is empty, not damaged; a file that is there
// but cannot be opened or read (no permission, a folder) is unreadable, and is never replaced.
enum class StoredState { Empty, Read, Damaged, Unreadable };

struct StoredConfig {
  AppConfig config;  // secrets as stored
  StoredState state = StoredState::Empty;
  std::error_code read_error;  // set when unreadable
};

// Parses the whole text as one JSON value, refusing a key repeated within one object (the JSON
// library would silently keep the last one) and a leading byte-order mark (only white space may
// surround the value).
std::optional<Json> parse_config_text(std::string_view text) {
  if (!is_valid_utf8(text) || text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  return parse_json_refusing_repeated_keys(text);
}

StoredConfig read_stored_config(const std::filesystem::path& path) {
  std::string text;
  if (const std::error_code error = read_file(path, text, kMaxConfigBytes)) {
    if (error == std::errc::no_such_file_or_directory) return {};
    if (error == std::errc::file_too_large) return {.state = StoredState::Damaged};
    return {.state = StoredState::Unreadable, .read_error = error};
  }
  if (trim_unicode(text).empty()) return {};
  const auto json = parse_config_text(text);
  if (!json) return {.state = StoredState::Damaged};
  auto config = app_config_from_json(*json);
  if (!config) return {.state = StoredState::Damaged};
  return {.config = std::move(*config), .state = StoredState::Read};
}

// The file that holds the configuration: the path itself or, when the user made it a symbolic
// link, the file the links lead to (even one that does not exist yet), so that a save rewrites
// that file and keeps the links.
std::filesystem::path config_target(const std::filesystem::path& path) {
  constexpr int kMaxLinks = 40;  // as the system's own limit on a chain of links
  std::filesystem::path target = path;
  std::error_code error;
  for (int links = 0; links < kMaxLinks && std::filesystem::is_symlink(target, error); ++links) {
    const std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

// A protected secret becomes its plain text. One that cannot be opened (the key file is lost or
// damaged) stays in its protected form, so that the next save keeps it for a key that may return.
void reveal_secret(std::optional<std::string>& secret, std::string_view field, const std::filesystem::path& folder) {
  if (!secret || !is_protected_secret(*secret)) return;
  auto plain = unprotect_secret(*secret, field, folder);
  if (plain && is_valid_utf8(*plain)) secret = std::move(*plain);
}

// A service URL with credentials is stored protected (url_credentials.h).
void reveal_url(std::string& url, const std::filesystem::path& folder) {
  std::optional<std::string> value = std::move(url);
  reveal_secret(value, "base_url", folder);
  url = std::move(*value);
}

// So is a proxy URL with credentials.
void reveal_proxy(ProxyConfig& proxy, const std::filesystem::path& folder) {
  reveal_secret(proxy.url, "proxy_url", folder);
}

void reveal_remote(RemoteConfig& remote, const std::filesystem::path& folder) {
  reveal_url(remote.base_url, folder);
  reveal_secret(remote.token, "token", folder);
}

void reveal_secrets(AppConfig& config, const std::filesystem::path& folder) {
  reveal_remote(config.remote, folder);
  reveal_proxy(config.proxy, folder);
  for (Repository& repository : config.repositories) {
    reveal_remote(repository.remote, folder);
    reveal_proxy(repository.proxy, folder);
  }
  reveal_url(config.llm.base_url, folder);
  reveal_secret(config.llm.api_key, "api_key", folder);
}

// The name of the last damaged file kept aside by this process, until the front end takes it.
std::mutex kept_file_mutex;
std::optional<std::string> kept_damaged_file_name;

void note_kept_damaged_file(std::string name) {
  std::lock_guard lock(kept_file_mutex);
  kept_damaged_file_name = std::move(name);
}

Result<void> validate_new_roots(const AppConfig& config, const AppConfig& on_disk) {
  const std::vector<std::string> old_roots = collect_config_roots(on_disk);
  for (const std::string& root : collect_config_roots(config)) {
    if (std::find(old_roots.begin(), old_roots.end(), root) != old_roots.end()) continue;
    if (auto valid = validate_repository_root(root); !valid) return fail(valid.error());
  }
  return {};
}

Result<std::string> serialize_config(const AppConfig& config, const std::filesystem::path& key_folder) {
  const SecretSealer seal = [&](std::string_view field, const std::string& plain) {
    // A value still in protected form could not be opened when it was loaded: it is kept as stored.
    if (is_protected_secret(plain)) return std::expected<std::string, std::string>(plain);
    return protect_secret(plain, field, key_folder);
  };
  auto json = app_config_to_json(config, seal);
  if (!json) return fail(internal_error("序列化配置失败：" + json.error()));
  return dump_pretty(*json);
}

}  // namespace

Result<std::filesystem::path> app_config_path() {
  const auto folder = app_data_dir();
  if (!folder) return fail(internal_error("获取配置目录失败：HOME 与 XDG_CONFIG_HOME 均未设置"));
  std::error_code error;
  std::filesystem::create_directories(folder->parent_path(), error);
  // The folder holds the secret key: only its owner may enter it.
  if (!error) error = create_folder(*folder, 0700);
  if (error == std::errc::file_exists) error.clear();
  if (!error && !std::filesystem::is_directory(*folder, error) && !error) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) return fail(internal_error("创建配置目录失败：" + error.message()));
  return *folder / kConfigFileName;
}

AppConfig load_app_config() {
  const auto path = app_config_path();
  if (!path) return {};
  const std::optional<FileInfo> stamp = config_file_stamp(*path);
  AppConfig config = read_stored_config(config_target(*path)).config;
  remember_stored_roots(*path, stamp, config);
  reveal_secrets(config, path->parent_path());
  bound_stored_numbers(config);
  return config;
}

Result<ConfigLock> lock_app_config() {
  static std::mutex mutex;
  std::unique_lock in_process(mutex);
  auto path = app_config_path();
  if (!path) return fail(path.error());
  std::filesystem::path lock_path = *path;
  lock_path += ".lock";
  auto across_processes = FileLock::acquire(lock_path);
  if (!across_processes) return fail(internal_error("锁定配置文件失败：" + across_processes.error().message()));
  return ConfigLock{.in_process = std::move(in_process),
                    .across_processes = std::move(*across_processes),
                    .config_path = std::move(*path)};
}

Result<void> save_app_config_locked(const ConfigLock& lock, const AppConfig& config) {
  const std::filesystem::path target = config_target(lock.config_path);
  const StoredConfig on_disk = read_stored_config(target);
  if (on_disk.state == StoredState::Unreadable) {
    return fail(internal_error("写入配置失败：无法读取现有的配置文件，未作改动：" + on_disk.read_error.message()));
  }
  if (auto valid = validate_new_roots(config, on_disk.config); !valid) return valid;
  const auto text = serialize_config(config, lock.config_path.parent_path());
  if (!text) return fail(text.error());
  if (on_disk.state == StoredState::Damaged) {
    auto kept = keep_damaged_file(target);
    if (!kept) return fail(internal_error("写入配置失败：无法保留损坏的配置文件：" + kept.error().message()));
    note_kept_damaged_file(std::move(*kept));
  }
  if (const std::error_code error = write_file_atomically(target, *text)) {
    return fail(internal_error("写入配置失败：" + error.message()));
  }
  // Still under the lock: no save of another process can come between the write and its stamp.
  remember_stored_roots(lock.config_path, config_file_stamp(lock.config_path), config);
  return {};
}

Result<void> save_app_config(const AppConfig& config) {
  auto lock = lock_app_config();
  if (!lock) return fail(lock.error());
  return save_app_config_locked(*lock, config);
}

Result<AppConfig> update_app_config(const ConfigChange& change) {
  auto lock = lock_app_config();
  if (!lock) return fail(lock.error());
  AppConfig config = load_app_config();
  if (auto changed = change(config); !changed) return fail(changed.error());
  if (auto saved = save_app_config_locked(*lock, config); !saved) return fail(saved.error());
  return config;
}

std::optional<std::string> take_kept_damaged_file_name() {
  std::lock_guard lock(kept_file_mutex);
  return std::exchange(kept_damaged_file_name, std::nullopt);
}

}  // namespace brenlo
