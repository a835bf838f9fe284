/*
 * Answers questions about a configuration already in memory, without changing it. Texts are
 * trimmed of Unicode white space before they are judged, so a blank one counts as unset.
 */
#include <algorithm>

#include "config/app_config.h"
#include "lib/text.h"

namespace brenlo {

std::vector<std::string> collect_config_roots(const AppConfig& config) {
  std::vector<std::string> roots;
  const auto take = [&](const std::optional<std::string>& root) {
    if (!root) return;
    const std::string trimmed(trim_unicode(*root));
    // Compared after trimming, so " /a" and "/a" give one entry; the first place is kept, with the
    // offline root ahead of the repositories' roots.
    if (!trimmed.empty() && std::find(roots.begin(), roots.end(), trimmed) == roots.end()) roots.push_back(trimmed);
  };
  take(config.offline.root_path);
  for (const Repository& repository : config.repositories) {
    if (repository.kind == RepositoryKind::Local) take(repository.local.root_path);
  }
  return roots;
}

Result<std::string> require_remote_config(const AppConfig& config) {
  if (trim_unicode(config.remote.base_url).empty()) return fail(invalid_argument("未配置远程服务地址"));
  const std::string project_id(config.remote.project_id ? trim_unicode(*config.remote.project_id) : "");
  if (project_id.empty()) return fail(invalid_argument("未配置远程项目 ID"));
  return project_id;
}

}  // namespace brenlo
