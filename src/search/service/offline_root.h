// The target of a search in offline mode: the configured offline root, and its files of one scope
// as the guarded lister gives them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/app_error.h"
#include "search/search_types.h"

namespace brenlo::search {

struct OfflineRoot {
  std::string root;                 // the configured root, trimmed
  std::vector<std::string> ignore;  // the configured ignore list, as it is
};

// The offline root from the configuration. Errors: "未配置离线资料根目录" when none is set,
// "资料根目录不存在：<root>" when it is not an existing folder (invalid argument).
Result<OfflineRoot> resolve_offline_root();

using ListedRecords = std::shared_ptr<const std::vector<IndexFileRecord>>;

// The root's notes (md, markdown, mdown, mkd, txt) or mind maps (km), in listing order, at most
// 20000. The lister's errors pass through unchanged. The last listing of each root and scope is
// kept and answered again, without walking the folders, while the folders it read are unchanged
// (see listing_basis_holds); a listing with another ignore list replaces it.
Result<ListedRecords> collect_scope_files(const OfflineRoot& root, SearchScope scope);

// Forgets the kept listing of the root and scope.
void forget_scope_files(const std::string& root, SearchScope scope);

// Where the index files of a root live: the root's ".cache" folder.
struct LocalCacheDirs {
  std::filesystem::path cache_dir;
  std::string root;
};

LocalCacheDirs local_cache_dirs(const std::string& root);

}  // namespace brenlo::search
