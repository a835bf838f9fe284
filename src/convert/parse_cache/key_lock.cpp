/*
 * Hands out one shared mutex per key from a global map of weak pointers, which do not keep an
 * unused mutex alive.
 */
#include "convert/parse_cache/key_lock.h"

#include <map>

namespace brenlo {
namespace {

std::mutex registry_mutex;
std::map<std::string, std::weak_ptr<std::mutex>> registry;

std::shared_ptr<std::mutex> mutex_for(const std::string& key) {
  std::lock_guard lock(registry_mutex);
  std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<std::mutex>& slot = registry[key];
  std::shared_ptr<std::mutex> mutex = slot.lock();
  if (!mutex) {
    mutex = std::make_shared<std::mutex>();
    slot = mutex;
  }
  return mutex;
}

}  // namespace

// mutex_ is declared before hold_, so it is built first and destroyed last, and the unlock still
// finds its mutex.
CacheKeyLock::CacheKeyLock(const std::string& key) : mutex_(mutex_for(key)), hold_(*mutex_) {}

}  // namespace brenlo
