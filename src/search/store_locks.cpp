/*
 * Finds or makes the mutex of one key in a process-wide map; the table's own mutex covers just
 * that lookup, so waiting for one index never blocks another.
 */
#include "search/store_locks.h"

#include <map>
#include <memory>
#include <tuple>

namespace brenlo::search {

std::mutex& index_write_lock(IndexFiles files, const std::string& root, SearchScope scope) {
  using Key = std::tuple<IndexFiles, std::string, SearchScope>;
  static std::mutex table_mutex;
  static auto* locks = new std::map<Key, std::unique_ptr<std::mutex>>();  // never destroyed
  std::lock_guard lock(table_mutex);
  auto& slot = (*locks)[Key{files, root, scope}];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

}  // namespace brenlo::search
