#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "config/config_file.h"
#include "config/config_json.h"
#include "lib/text.h"
#include "lib/timestamp.h"
#include "path_guard/path_guard.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/secret_box.h"

namespace brenlo {
namespace {

// Far above any real configuration; a bigger file is treated as damaged rather than read.
constexpr std::uintmax_t kMaxConfigBytes = 16 * 1024 * 1024;

// What the file on disk holds. `damaged` is true when a file is there but cannot be read as a
// configuration; a missing or blank file is not damaged, only empty.
struct StoredConfig {
  AppConfig config;  // secrets as stored
  bool damaged = false;
};

// Parses the whole text as one JSON value, refusing a key repeated within one object (the JSON
// library would silently keep the last one) and a leading byte-order mark (only white space may
// surround the value).
std::optional<Json> parse_config_text(std::string_view text) {
  if (!is_valid_utf8(text) || text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  return parse_json_refusing_repeated_keys(text);
}

StoredConfig read_stored_config(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  std::string text;
  if (read_file(path, text, kMaxConfigBytes)) return {.config = {}, .damaged = true};
  if (trim_unicode(text).empty()) return {};
  const auto json = parse_config_text(text);
  if (!json) return {.config = {}, .damaged = true};
  auto config = app_config_from_json(*json);
  if (!config) return {.config = {}, .damaged = true};
  return {.config = std::move(*config), .damaged = false};
}

// A protected secret becomes its plain text, or absent when it cannot be opened.
void reveal_secret(std::optional<std::string>& secret, std::string_view field, const std::filesystem::path& folder) {
  if (!secret || !is_protected_secret(*secret)) return;
  secret = unprotect_secret(*secret, field, folder);
  if (secret && !is_valid_utf8(*secret)) secret.reset();
}

void reveal_secrets(AppConfig& config, const std::filesystem::path& folder) {
  reveal_secret(config.remote.token, "token", folder);
  for (Repository& repository : config.repositories) reveal_secret(repository.remote.token, "token", folder);
  reveal_secret(config.llm.api_key, "api_key", folder);
}

// "20260131T080509Z": a UTC stamp that is safe in a file name on every system.
std::string file_name_stamp() {
  const std::uint64_t seconds = now_unix_seconds();
  const CivilDate date = civil_from_days(seconds / 86400);
  const std::uint64_t in_day = seconds % 86400;
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%04llu%02u%02uT%02llu%02llu%02lluZ",
                static_cast<unsigned long long>(date.year), date.month, date.day,
                static_cast<unsigned long long>(in_day / 3600), static_cast<unsigned long long>(in_day % 3600 / 60),
                static_cast<unsigned long long>(in_day % 60));
  return stamp;
}

// Moves the damaged file aside, never over another kept file, so that the save that follows
// cannot destroy what the user may still want to repair by hand.
std::error_code keep_damaged_file(const std::filesystem::path& path) {
  const std::string base = path.string() + ".damaged-" + file_name_stamp();
  std::error_code error = rename_no_replace(path, base);
  for (int attempt = 2; error == std::errc::file_exists && attempt < 100; ++attempt) {
    error = rename_no_replace(path, base + "-" + std::to_string(attempt));
  }
  return error;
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
    return protect_secret(plain, field, key_folder);
  };
  auto json = app_config_to_json(config, seal);
  if (!json) return fail(internal_error("序列化配置失败：" + json.error()));
  return dump_pretty(*json);
}

}  // namespace

std::mutex& app_config_mutex() {
  static std::mutex mutex;
  return mutex;
}

Result<std::filesystem::path> app_config_path() {
  const auto folder = app_data_dir();
  if (!folder) return fail(internal_error("获取配置目录失败：HOME 与 XDG_CONFIG_HOME 均未设置"));
  std::error_code error;
  std::filesystem::create_directories(folder->parent_path(), error);
  // The folder holds the secret key: only its owner may enter it.
  if (!error && ::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) error = {errno, std::generic_category()};
  if (!error && !std::filesystem::is_directory(*folder, error) && !error) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) return fail(internal_error("创建配置目录失败：" + error.message()));
  return *folder / kConfigFileName;
}

AppConfig load_app_config() {
  const auto path = app_config_path();
  if (!path) return {};
  AppConfig config = read_stored_config(*path).config;
  reveal_secrets(config, path->parent_path());
  return config;
}

Result<void> save_app_config_locked(const AppConfig& config) {
  const auto path = app_config_path();
  const StoredConfig on_disk = path ? read_stored_config(*path) : StoredConfig{};
  if (auto valid = validate_new_roots(config, on_disk.config); !valid) return valid;
  if (!path) return fail(path.error());
  const auto text = serialize_config(config, path->parent_path());
  if (!text) return fail(text.error());
  if (on_disk.damaged) {
    if (const std::error_code error = keep_damaged_file(*path)) {
      return fail(internal_error("写入配置失败：无法保留损坏的配置文件：" + error.message()));
    }
  }
  if (const std::error_code error = write_file_atomically(*path, *text)) {
    return fail(internal_error("写入配置失败：" + error.message()));
  }
  return {};
}

Result<void> save_app_config(const AppConfig& config) {
  std::lock_guard lock(app_config_mutex());
  return save_app_config_locked(config);
}

Result<AppConfig> update_app_config(const ConfigChange& change) {
  std::lock_guard lock(app_config_mutex());
  AppConfig config = load_app_config();
  if (auto changed = change(config); !changed) return fail(changed.error());
  if (auto saved = save_app_config_locked(config); !saved) return fail(saved.error());
  return config;
}

}  // namespace brenlo
