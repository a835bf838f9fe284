/*
 * Finds where the active repository keeps its knowledge base and prepares the folders there.
 * Resolving picks the repository from the configuration and touches the disk only to test its
 * root, checking compares paths alone, and the last step creates folders. None of these steps
 * calls the next, so a caller about to write runs them in that order itself.
 */
#include "knowledge/store/knowledge_layout.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "knowledge/store/knowledge_paths.h"
#include "lib/text.h"

namespace brenlo {
namespace {

// The pointer refers into `config` and is valid only while its repository list lives unchanged.
const Repository* find_repository(const AppConfig& config, const std::string& id) {
  const auto found = std::find_if(config.repositories.begin(), config.repositories.end(),
                                  [&](const Repository& repository) { return repository.id == id; });
  return found == config.repositories.end() ? nullptr : &*found;
}

}  // namespace

// Later paths build on earlier fields, so `raw`, `wiki`, `meta` and `state` must be set first:
// root "/repo" gives "/repo/wiki/_meta/schema.md" through `wiki` and `meta`.
KnowledgeLayout knowledge_layout_at(const std::filesystem::path& root) {
  KnowledgeLayout layout;
  layout.root = root;
  layout.raw = root / "raw";
  layout.wiki = root / "wiki";
  layout.meta = layout.wiki / "_meta";
  layout.state = layout.wiki / ".state";
  layout.raw_sources = layout.raw / "sources";
  layout.raw_parsed = layout.raw / "parsed";
  layout.raw_assets = layout.raw / "assets";
  layout.index_md = layout.wiki / "index.md";
  layout.log_md = layout.wiki / "log.md";
  layout.overview_md = layout.wiki / "overview.md";
  layout.schema_md = layout.meta / "schema.md";
  layout.purpose_md = layout.meta / "purpose.md";
  layout.manifest_json = layout.meta / "manifest.json";
  layout.cache_json = layout.state / "cache.json";
  layout.queue_json = layout.state / "queue.json";
  return layout;
}

Result<KnowledgeLayout> resolve_knowledge_layout(const AppConfig& config) {
  if (!config.active_repository_id) return fail(invalid_argument("尚未选择仓库"));
  const Repository* repository = find_repository(config, *config.active_repository_id);
  if (repository == nullptr) return fail(invalid_argument("当前仓库不存在，请重新选择"));
  // Tested before the root path, so a remote repository gets this message rather than one about a
  // missing root.
  if (repository->kind == RepositoryKind::Remote) {
    return fail(invalid_argument("AI 知识摄入与对话仅支持本地仓库；远程仓库没有本地 raw/ 与 wiki/ 目录"));
  }
  // An unset root path and one of blanks both end up empty here, so one test covers them.
  const std::string root(trim_unicode(repository->local.root_path.value_or("")));
  if (root.empty()) return fail(invalid_argument("当前本地仓库未配置根目录"));
  KnowledgeLayout layout = knowledge_layout_at(root);
  std::error_code error;
  // With an error code the test does not throw; a root that cannot be examined counts as not being
  // a folder.
  if (!std::filesystem::is_directory(layout.root, error)) {
    return fail(invalid_argument("仓库根目录不存在：" + root));
  }
  return layout;
}

Result<KnowledgeLayout> resolve_knowledge_layout() { return resolve_knowledge_layout(ensure_repository_list()); }

Result<void> check_knowledge_layout(const KnowledgeLayout& layout) {
  // `same_path` compares names without reading the disk and ignores a trailing separator, so root
  // "/repo/" accepts "/repo/raw". A nested "/repo/data/raw" is refused. The last test catches both
  // fields naming the same folder, which the parent tests would let through.
  const bool siblings_under_root = layout.raw.has_parent_path() && layout.wiki.has_parent_path() &&
                                   same_path(layout.raw.parent_path(), layout.root) &&
                                   same_path(layout.wiki.parent_path(), layout.root) &&
                                   !same_path(layout.raw, layout.wiki);
  if (siblings_under_root) return {};
  return fail(invalid_argument("知识目录布局异常：raw/ 与 wiki/ 必须是仓库根下的两个同级目录"));
}

Result<void> ensure_knowledge_dirs(const KnowledgeLayout& layout) {
  std::vector<std::filesystem::path> folders = {layout.raw_sources, layout.raw_assets, layout.wiki, layout.meta,
                                                layout.state};
  for (const std::string_view name : kWikiPageFolders) folders.push_back(layout.wiki / name);
  for (const auto& folder : folders) {
    std::error_code error;
    // An existing folder is no error, so the call can be repeated on a repository that is already
    // set up.
    std::filesystem::create_directories(folder, error);
    if (error) return fail(internal_error("创建目录失败 " + folder.string() + ": " + error.message()));
  }
  return {};
}

}  // namespace brenlo
