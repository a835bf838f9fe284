/*
 * Finds the configured offline root and lists its files of one scope, keeping listings in a
 * process-wide map under one mutex. A kept listing is answered while its ignore list equals the
 * root's and its basis holds; otherwise the folders are listed again and the entry is replaced or
 * erased.
 */
#include "search/service/offline_root.h"

#include <array>
#include <map>
#include <mutex>
#include <system_error>

#include "config/app_config.h"
#include "lib/text.h"
#include "path_guard/file_listing.h"

namespace brenlo::search {

Result<OfflineRoot> resolve_offline_root() {
  const AppConfig config = load_app_config();
  // An unset root and one of blanks alone both end up empty here and get the same error.
  const std::string root(trim_unicode(config.offline.root_path.value_or("")));
  if (root.empty()) return fail(invalid_argument("未配置离线资料根目录"));
  std::error_code error;
  // The error_code overload does not throw, so a root that cannot be examined is reported like a
  // missing one.
  if (!std::filesystem::is_directory(root, error)) return fail(invalid_argument("资料根目录不存在：" + root));
  return OfflineRoot{root, config.offline.ignore};
}

namespace {

struct KeptListing {
  std::vector<std::string> ignore;
  ListingBasis basis;
  ListedRecords records;
};

using ListingKey = std::pair<std::string, SearchScope>;

std::mutex kept_listings_mutex;
// The map is allocated once and never freed, so no static destructor takes it away from a thread
// still using it at exit. Callers must hold kept_listings_mutex while they use the reference.
std::map<ListingKey, KeptListing>& kept_listings() {
  static auto* listings = new std::map<ListingKey, KeptListing>();
  return *listings;
}

// Returns a copy, so the caller can check the basis after the lock is released even if another
// thread replaces the entry. The records are shared through their pointer and not copied.
std::optional<KeptListing> kept_listing(const ListingKey& key) {
  std::lock_guard lock(kept_listings_mutex);
  const auto found = kept_listings().find(key);
  if (found == kept_listings().end()) return std::nullopt;
  return found->second;
}

}  // namespace

Result<ListedRecords> collect_scope_files(const OfflineRoot& root, SearchScope scope) {
  const ListingKey key{root.root, scope};
  // The folders are looked at without the lock: two searches may both list, and the later keeps.
  if (std::optional<KeptListing> kept = kept_listing(key);
      kept && kept->ignore == root.ignore && listing_basis_holds(root.root, kept->basis)) {
    return kept->records;
  }
  const ExtensionList extensions = scope == SearchScope::Mindmap ? ExtensionList(kMindmapExtensions)
                                                                 : ExtensionList(kMarkdownExtensions);
  // A search judges staleness from its own stamps, so the listing's metadata would go unused.
  ListingBasis basis;
  auto listing = list_files_under(root.root, root.ignore, std::nullopt, extensions, ListedDetails::NamesOnly, &basis);
  if (!listing) return fail(listing.error());
  auto records = std::make_shared<std::vector<IndexFileRecord>>();
  records->reserve(listing->entries.size());
  for (FileEntry& entry : listing->entries) {
    records->push_back({std::move(entry.name), std::move(entry.path), std::move(entry.relative_path)});
  }
  std::lock_guard lock(kept_listings_mutex);
  // A listing that cannot be reused also removes the older entry of its key. The map and the
  // caller share the same records, which are read-only through ListedRecords.
  if (basis.reusable) kept_listings()[key] = {root.ignore, std::move(basis), records};
  else kept_listings().erase(key);
  return records;
}

void forget_scope_files(const std::string& root, SearchScope scope) {
  std::lock_guard lock(kept_listings_mutex);
  kept_listings().erase({root, scope});
}

LocalCacheDirs local_cache_dirs(const std::string& root) {
  return {std::filesystem::path(root) / ".cache", root};
}

}  // namespace brenlo::search
