#include "search/service/offline_root.h"

#include <array>
#include <system_error>

#include "config/app_config.h"
#include "lib/text.h"
#include "path_guard/file_listing.h"

namespace brenlo::search {

Result<OfflineRoot> resolve_offline_root() {
  const AppConfig config = load_app_config();
  const std::string root(trim_unicode(config.offline.root_path.value_or("")));
  if (root.empty()) return fail(invalid_argument("未配置离线资料根目录"));
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) return fail(invalid_argument("资料根目录不存在：" + root));
  return OfflineRoot{root, config.offline.ignore};
}

Result<std::vector<IndexFileRecord>> collect_scope_files(const OfflineRoot& root, SearchScope scope) {
  const ExtensionList extensions = scope == SearchScope::Mindmap ? ExtensionList(kMindmapExtensions)
                                                                 : ExtensionList(kMarkdownExtensions);
  // A search judges staleness from its own stamps, so the listing's metadata would go unused.
  auto listing = list_files_under(root.root, root.ignore, std::nullopt, extensions, ListedDetails::NamesOnly);
  if (!listing) return fail(listing.error());
  std::vector<IndexFileRecord> records;
  records.reserve(listing->entries.size());
  for (FileEntry& entry : listing->entries) {
    records.push_back({std::move(entry.name), std::move(entry.path), std::move(entry.relative_path)});
  }
  return records;
}

LocalCacheDirs local_cache_dirs(const std::string& root) {
  return {std::filesystem::path(root) / ".cache", root};
}

}  // namespace brenlo::search
