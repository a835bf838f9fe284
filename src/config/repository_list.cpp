/*
 * Gives a configuration without repositories its first one, built from the single data source
 * settings, and makes its id. The lock is requested before loading and held through the save, so
 * the list is not built on a state that another holder has since replaced.
 */
#include <atomic>
#include <cstdio>

#include "config/config_file.h"
#include "lib/timestamp.h"

namespace brenlo {
namespace {

std::string lower_hex(unsigned __int128 value) {
  std::string digits;
  // Runs once even for zero, so the first sequence number gives "0"; 26 gives "a", then "1a".
  do {
    digits.insert(digits.begin(), "0123456789abcdef"[static_cast<unsigned>(value & 0xF)]);
    value >>= 4;
  } while (value != 0);
  return digits;
}

}  // namespace

std::string new_repository_id() {
  static std::atomic<std::uint64_t> counter{0};
  // Keeps ids apart within one run when two calls read the same clock value.
  const std::uint64_t sequence = counter.fetch_add(1);
  return "repo-" + lower_hex(now_unix_nanos()) + "-" + lower_hex(sequence);
}

bool add_repository_from_data_source(AppConfig& config) {
  if (!config.repositories.empty()) return false;
  const bool online = config.mode == DataSourceMode::Online;
  const std::string now = now_utc_timestamp();
  Repository repository{
      .id = new_repository_id(),
      .name = online ? "远程仓库" : "本地仓库",
      .kind = online ? RepositoryKind::Remote : RepositoryKind::Local,
      .local = config.offline,
      .remote = config.remote,
      .proxy = config.proxy,
      .created_at = now,
      .updated_at = now,
  };
  // Copied before the move below, which may leave the id empty.
  config.active_repository_id = repository.id;
  config.repositories.push_back(std::move(repository));
  return true;
}

AppConfig ensure_repository_list() {
  auto lock = lock_app_config();
  AppConfig config = load_app_config();
  // The repository stays in the answer even when it cannot be saved: the next call makes another.
  if (add_repository_from_data_source(config) && lock) (void)save_app_config_locked(*lock, config);
  return config;
}

}  // namespace brenlo
