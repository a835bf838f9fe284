#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "path_guard/path_guard.h"
#include "platform/folders.h"

namespace brenlo {
namespace {

// The root texts of the configuration, before validation: the offline root, then the active local
// repository's.
std::vector<std::string> root_texts(const AppConfig& config) {
  std::vector<std::optional<std::string>> candidates{config.offline.root_path};
  if (config.active_repository_id) {
    const auto active = std::find_if(config.repositories.begin(), config.repositories.end(),
                                     [&](const Repository& r) { return r.id == *config.active_repository_id; });
    if (active != config.repositories.end() && active->kind == RepositoryKind::Local) {
      candidates.push_back(active->local.root_path);
    }
  }
  std::vector<std::string> texts;
  for (auto& candidate : candidates) {
    if (candidate) texts.push_back(std::move(*candidate));
  }
  return texts;
}

// Each root as validate_repository_root answers it, refused ones and repeats left out. Validated at
// every use, not once: a folder may be removed or replaced by a link while its text stays.
std::vector<std::filesystem::path> validated_roots(const std::vector<std::string>& texts) {
  std::vector<std::filesystem::path> roots;
  for (const std::string& text : texts) {
    auto root = validate_repository_root(text);
    if (root && std::find(roots.begin(), roots.end(), *root) == roots.end()) roots.push_back(std::move(*root));
  }
  return roots;
}

struct StoredRoots {
  std::filesystem::path config_file;
  std::optional<FileInfo> stamp;
  std::vector<std::string> texts;
};

std::mutex stored_roots_mutex;
std::optional<StoredRoots> stored_roots;

// The kept root texts when they still describe `config_file` as it stands now.
std::optional<std::vector<std::string>> kept_root_texts(const std::filesystem::path& config_file) {
  const std::optional<FileInfo> stamp = config_file_stamp(config_file);
  std::lock_guard lock(stored_roots_mutex);
  if (!stored_roots || stored_roots->config_file != config_file || stored_roots->stamp != stamp) return std::nullopt;
  return stored_roots->texts;
}

}  // namespace

std::vector<std::filesystem::path> repository_roots(const AppConfig& config) {
  return validated_roots(root_texts(config));
}

std::optional<FileInfo> config_file_stamp(const std::filesystem::path& config_file) {
  auto info = file_info(config_file);
  if (!info) return std::nullopt;
  return *info;
}

void remember_stored_roots(const std::filesystem::path& config_file, const std::optional<FileInfo>& stamp,
                           const AppConfig& config) {
  StoredRoots roots{.config_file = config_file, .stamp = stamp, .texts = root_texts(config)};
  std::lock_guard lock(stored_roots_mutex);
  stored_roots = std::move(roots);
}

std::vector<std::filesystem::path> configured_repository_roots() {
  const auto folder = app_data_dir();
  if (!folder) return {};
  if (auto texts = kept_root_texts(*folder / kConfigFileName)) return validated_roots(*texts);
  // The file changed (or was never read): loading it keeps its roots for the next calls.
  return repository_roots(load_app_config());
}

}  // namespace brenlo
