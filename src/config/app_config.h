// The configuration store: one JSON file per user, brenlo-config.json in the application's folder
// (app_data_dir()). It holds the data-source settings of the active repository, the UI locale, the
// repositories with the active one, and the LLM settings.
//
// There is no cached copy: every caller loads the file afresh (only the repository roots that the
// path guard asks for at every check are kept, see configured_repository_roots). Secrets (the remote `token`s,
// `llm.api_key`, and service or proxy URLs that carry credentials) are plain text in memory and only ever written to the file in protected form; a
// stored secret that cannot be decrypted (the key file lost or damaged) stays in memory in its
// protected form and is written back unchanged.
// A change that depends on what is stored must go through update_app_config, which holds the
// configuration lock (the process's mutex and an advisory lock file beside the configuration)
// over the load, the change and the save, so that two commands, or two running programs, changing
// the file at once never lose each other's update.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_error.h"

namespace brenlo {

inline constexpr std::string_view kConfigFileName = "brenlo-config.json";

enum class DataSourceMode { Offline, Online };  // "offline" / "online"
enum class RepositoryKind { Local, Remote };    // "local" / "remote"

struct OfflineConfig {
  std::optional<std::string> root_path;
  std::vector<std::string> ignore;  // empty when the whole object is missing
};
using RepositoryLocal = OfflineConfig;

struct RemoteConfig {
  std::string base_url = "http://127.0.0.1:8000";
  std::optional<std::string> project_id;
  std::optional<std::string> token;  // secret
  std::uint64_t timeout_ms = 10000;
  bool verify_tls = true;
};
using RepositoryRemote = RemoteConfig;

struct ProxyConfig {
  bool enabled = false;
  std::optional<std::string> url;
  bool bypass_local = false;
};

struct Repository {
  std::string id;  // made by new_repository_id
  std::string name;
  RepositoryKind kind = RepositoryKind::Local;
  RepositoryLocal local;    // kept whatever the kind
  RepositoryRemote remote;  // kept whatever the kind
  ProxyConfig proxy;
  std::string created_at;  // now_utc_timestamp text, "" when missing
  std::string updated_at;
};

struct LlmConfig {
  std::string provider = "custom";
  std::string base_url;
  std::optional<std::string> api_key;  // secret
  std::string model_chat;
  std::string model_ingest;
  std::string api_mode = "chat_completions";
  std::uint32_t context_size = 131072;
  float temperature = 0.2f;
  std::uint32_t max_tokens = 2048;
  std::uint64_t timeout_ms = 120000;
};

// `mode`, `offline`, `remote` and `proxy` mirror the active repository (the repository commands
// keep them in step; the store does not enforce it).
struct AppConfig {
  DataSourceMode mode = DataSourceMode::Offline;
  OfflineConfig offline;
  RemoteConfig remote;
  ProxyConfig proxy;
  std::string locale = "zh-CN";
  std::vector<Repository> repositories;
  std::optional<std::string> active_repository_id;  // not checked against the list
  LlmConfig llm;
};

// The full path of the configuration file. Creates the application's folder (mode 0700) and any
// missing parents on every call. Errors: "获取配置目录失败：…", "创建配置目录失败：…" (internal).
Result<std::filesystem::path> app_config_path();

// The stored configuration, or the defaults when the file is missing, unreadable, not UTF-8,
// empty, not JSON or of the wrong shape. Never fails and reports nothing. A protected secret that
// cannot be decrypted stays as stored (secret_view.h shows it as one to enter again); a plain one
// is read as it is. Numbers are bounded by bound_stored_numbers (setting_rules.h). When the file
// is a symbolic link, the file it leads to is read.
AppConfig load_app_config();

// Writes the whole record (secrets protected), atomically, under the configuration lock; a
// symbolic link in the file's place is kept and the file it leads to is rewritten.
// Every local root that the file on disk does not hold yet must pass validate_repository_root,
// else that refusal is the result and nothing is written. A damaged file on disk is first kept
// beside it as "brenlo-config.json.damaged-<UTC stamp>" (take_kept_damaged_file_name). A file that
// is there but cannot be read (no permission) is never replaced. Errors: the root refusal,
// "锁定配置文件失败：…", "序列化配置失败：…", "写入配置失败：…" (internal).
Result<void> save_app_config(const AppConfig& config);

// Loads, applies `change` and saves, all under the configuration lock; answers the configuration
// as saved. When `change` fails, its error is the result and nothing is written.
// `change` must not call load/save/update itself.
using ConfigChange = std::function<Result<void>(AppConfig&)>;
Result<AppConfig> update_app_config(const ConfigChange& change);

// The file name ("brenlo-config.json.damaged-…") under which this process last kept a damaged
// configuration aside, once: the call clears it. Thread-safe.
std::optional<std::string> take_kept_damaged_file_name();

// The local roots named by the configuration: offline.root_path, then the root of each local
// repository in list order; trimmed, blanks skipped, duplicates (exact text) dropped.
std::vector<std::string> collect_config_roots(const AppConfig& config);

// The roots that count as repositories in `config`: its offline root, then the active local
// repository's root, each as validate_repository_root answers it (a root it refuses is left out),
// without repeats.
std::vector<std::filesystem::path> repository_roots(const AppConfig& config);

// repository_roots of the stored configuration, for the path guard (RepositoryRootSource), without
// reading the file when it has not changed. The root texts are kept in memory with the stamp of
// the file they came from (its inode, size and times): a save of this process refreshes them; a
// save of another process of ours (brenlo-ipc beside the desktop) replaces the file by a rename,
// giving it a new inode, which the next call sees in one stat of the file and reads it again (an
// edit by hand is seen by its size and times). Thread-safe.
std::vector<std::filesystem::path> configured_repository_roots();

// The trimmed remote.project_id of the active data source. Errors (invalid argument):
// "未配置远程服务地址" for a blank base_url (tested first), "未配置远程项目 ID".
Result<std::string> require_remote_config(const AppConfig& config);

// Appends one repository built from the data-source fields when the list is empty ("本地仓库" /
// "远程仓库"), makes it active and answers true; answers false and changes nothing otherwise.
bool add_repository_from_data_source(AppConfig& config);

// The stored configuration with add_repository_from_data_source applied and, when it added one,
// saved (a failed save is ignored). Never fails.
AppConfig ensure_repository_list();

// "repo-<unix nanoseconds, hex>-<process-wide counter, hex>", lower case, no leading zeros.
// Thread-safe; the first id of a process ends in "-0".
std::string new_repository_id();

}  // namespace brenlo
