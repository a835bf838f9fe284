// Per-key locks: work on one cache entry is serialized, work on different entries runs in
// parallel. A key's mutex lives only while someone holds or waits for it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace brenlo {

class CacheKeyLock {
 public:
  // Blocks until no other holder of the same key remains.
  explicit CacheKeyLock(const std::string& key);

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::unique_lock<std::mutex> hold_;
};

}  // namespace brenlo
