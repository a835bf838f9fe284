// The handle of one shard store (a root and a scope) and the operations on its 64 shards: reading
// for search (shared, through the process-wide cache of parsed shards), reading for update (an
// owned copy), writing (compact, atomic), the store statistics and the freshness rule of entries.
//
// A ShardStore is a plain value, made anew for every use; it holds no file and no cache.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"
#include "lib/timestamp.h"
#include "search/search_types.h"
#include "search/shard/shard_format.h"

namespace brenlo::search {

inline constexpr std::uint64_t kMaxShardBytes = 25165824;     // 24 MiB of compact JSON per shard
inline constexpr std::uint64_t kMaxStoreBytes = 1073741824;   // 1 GiB of shard files per store
inline constexpr std::uint64_t kTransientRetrySeconds = 300;

struct ShardStore {
  std::string root;  // the root exactly as given; written into and compared with every shard
  std::filesystem::path shard_dir;
  SearchScope scope = SearchScope::Markdown;
  std::uint64_t max_shard_bytes = kMaxShardBytes;
  std::uint64_t max_store_bytes = kMaxStoreBytes;
};

using SharedShard = std::shared_ptr<const ShardFile>;

// Every shard of a store as read at one moment (nothing for a shard that could not be read).
using ShardSnapshot = std::array<SharedShard, kShardCount>;

// Size and last-write time (nanoseconds since 1970, 0 before it) of a file.
struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;
  bool mtime_after_epoch = true;  // false for a time before 1970 (then mtime is 0)
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> read_file_stamp(const std::filesystem::path& path);

// Stamps of many files below one folder: a path below it is resolved from the open folder, which
// spares the lookup of the folder's own components for every file.
class FolderStamps {
 public:
  explicit FolderStamps(const std::string& folder);

  std::optional<FileStamp> stamp(const std::string& path) const;

 private:
  UniqueFd folder_;  // none when the folder cannot be opened: every path is then looked up whole
  std::string prefix_;  // the folder and "/"
};

ShardStore open_shard_store(std::string_view root, SearchScope scope);
std::filesystem::path shard_file_path(const ShardStore& store, unsigned n);

// A shard as the cache knows it.
struct ShardVersion {
  SharedShard shard;  // nothing when the file is missing or refused and no change is held
  // The stamp of the file the shard was read from or written to (or that was refused); for a
  // held shard, the stamp the file had when the change began (nothing: there was no file).
  std::optional<FileStamp> stamp;
  // Bytes of the shard's compact JSON, when known: after a write, or once measured.
  std::optional<std::uint64_t> encoded_bytes;
  bool held = false;  // changed in memory and not written yet (see hold_shard)
};

// Shard n for reading, from the cache while the file's size and time are unchanged; nothing when
// the file is missing or refused and no change is held. Never changes the answered shard.
SharedShard get_shard(const ShardStore& store, unsigned n);
ShardVersion get_shard_version(const ShardStore& store, unsigned n);

// An owned copy of shard n read from disk (the cache is not used), or nothing.
std::optional<ShardFile> load_shard_file(const ShardStore& store, unsigned n);

ShardFile new_shard(const ShardStore& store, unsigned n);

enum class ShardSaveResult { Saved, TooLarge, Failed };

// Writes the shard atomically (a temporary file with a unique name, then a rename) unless its text
// exceeds max_shard_bytes, and puts it in the cache. The shard is moved into the cache when saved,
// and left as it was otherwise.
ShardSaveResult save_shard(const ShardStore& store, ShardFile&& shard);

// Puts `shard`, changed from `base` (what get_shard_version answered), in the cache in place of
// base without writing it: readers get it for as long as the shard file keeps base's stamp, and
// write_held_shard writes it later. `encoded_bytes` is the size of its compact JSON, which the
// caller has checked against max_shard_bytes.
//
// A held change that never reaches the file costs a second reading of the notes it took in, never
// a wrong answer: the file's entries still carry the notes' older stamps, so those notes are stale
// again. That happens when the file changes meanwhile (another writer: the held shard is dropped),
// when the cache evicts the held shard, or when the process ends first.
void hold_shard(const ShardStore& store, const ShardVersion& base, ShardFile&& shard, std::uint64_t encoded_bytes);

// Writes held shard n (as shard_cache_held answered it) and records the file's new stamp for it.
// Answers false when the write failed (the shard stays held).
bool write_held_shard(const ShardStore& store, unsigned n, const ShardVersion& held);

struct ShardStoreStats {
  std::uint64_t shard_files = 0;  // shard files that exist
  std::uint64_t entries = 0;      // entries of the shards that could be read
  std::uint64_t bytes = 0;        // size of the existing shard files
  std::uint64_t skipped = 0;      // entries recorded as skipped
};

ShardStoreStats shard_store_stats(const ShardStore& store);

// The entries of the shards that can be read: shard_store_stats(store).entries, without looking
// at each entry.
std::uint64_t shard_entry_count(const ShardStore& store);

// What is known of a file now: its size and, when known and not 0, its modification time.
struct EntryStamp {
  std::uint64_t size = 0;
  std::optional<std::uint64_t> mtime;
};

// True when the entry still describes the file (an indexed entry), or when a skipped file is not
// due for another attempt: a size-limit skip until its size or the cap changes, a permanent skip
// until its size changes, a transient skip for 300 s after the attempt.
bool entry_is_fresh(const ShardEntry& entry, const std::optional<EntryStamp>& stamp,
                    std::uint64_t now_seconds = now_unix_seconds());

}  // namespace brenlo::search
