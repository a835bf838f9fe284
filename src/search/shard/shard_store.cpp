/*
 * Carries shards between their files and the process-wide cache, using file stamps to tell whether
 * a cached copy still answers for its file. A read takes the current stamp, asks the cache with
 * it, and decodes the file only when the cache has no answer. save_shard writes first and caches
 * afterwards, while hold_shard caches first and leaves the writing to write_held_shard; both
 * writes go through write_shard_text. The freshness rule at the end works on single entries and
 * touches neither disk nor cache.
 */
#include "search/shard/shard_store.h"

#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "search/shard/shard_cache.h"

namespace brenlo::search {
namespace {

// The directory is not part of the key because open_shard_store derives it from the root and
// scope, which are.
ShardCacheKey cache_key(const ShardStore& store, unsigned n) { return {store.root, store.scope, n}; }

}  // namespace

namespace {

// A failed lookup becomes "no stamp" whatever the error was, so callers treat an unreadable file
// like a missing one.
std::optional<FileStamp> stamp_of(const std::expected<FileInfo, std::error_code>& info) {
  if (!info) return std::nullopt;
  FileStamp stamp;
  stamp.size = info->size;
  // The flag keeps a time before 1970 distinct from a real time of exactly 0, since stamps are
  // compared on both fields.
  if (info->modified.seconds < 0) {
    stamp.mtime_after_epoch = false;
  } else {
    // 5 s and 20 ns give 5000000020. The cast cannot wrap, because negative seconds were handled
    // above.
    stamp.mtime = static_cast<std::uint64_t>(info->modified.seconds) * 1000000000ULL + info->modified.nanoseconds;
  }
  return stamp;
}

}  // namespace

std::optional<FileStamp> read_file_stamp(const std::filesystem::path& path) {
  return stamp_of(file_info(path));
}

// "/notes" and "/notes/" both give the prefix "/notes/". The final slash keeps "/notes-old/a.md"
// from passing as a path below the folder.
FolderStamps::FolderStamps(const std::string& folder)
    : folder_(open_folder_handle(folder).value_or(UniqueFd())),
      prefix_(folder.ends_with('/') ? folder : folder + "/") {}

std::optional<FileStamp> FolderStamps::stamp(const std::string& path) const {
  // With the prefix "/notes/", "/notes/a/b.md" is looked up as "a/b.md". A path equal to the
  // prefix would leave an empty name, so it is looked up whole.
  if (!folder_ || !path.starts_with(prefix_) || path.size() == prefix_.size()) return read_file_stamp(path);
  return stamp_of(file_info_at(folder_.get(), path.c_str() + prefix_.size(), LinkMode::Follow));
}

ShardStore open_shard_store(std::string_view root, SearchScope scope) {
  ShardStore store;
  store.root = std::string(root);
  store.shard_dir = shard_dir_for(store.root, scope);
  store.scope = scope;
  return store;
}

std::filesystem::path shard_file_path(const ShardStore& store, unsigned n) {
  return store.shard_dir / shard_file_name(n);
}

std::optional<ShardFile> load_shard_file(const ShardStore& store, unsigned n) {
  std::string text;
  // No shard this program writes is larger than max_shard_bytes; a foreign giant is not read.
  if (read_file(shard_file_path(store, n), text, 4 * store.max_shard_bytes)) return std::nullopt;
  std::optional<ShardFile> shard = decode_shard(text);
  // A file that decodes but names another version, root, scope or number counts as no shard, so
  // its entries cannot answer for the wrong store.
  if (!shard || shard->version != kShardVersion || shard->root != store.root ||
      shard->scope != scope_name(store.scope) || shard->id != n) {
    return std::nullopt;
  }
  return shard;
}

ShardVersion get_shard_version(const ShardStore& store, unsigned n) {
  const std::optional<FileStamp> stamp = read_file_stamp(shard_file_path(store, n));
  // Asked even when there is no stamp: a held shard may have no file yet, and its base stamp is
  // then empty too.
  if (std::optional<ShardVersion> cached = shard_cache_find(cache_key(store, n), stamp)) return std::move(*cached);
  if (!stamp) return {};
  std::optional<ShardFile> loaded = load_shard_file(store, n);
  // The refused file's stamp is still answered, so a replacement can be held against it. Nothing
  // is cached here.
  if (!loaded) return {nullptr, stamp, std::nullopt, false};
  // Recorded with the stamp taken before the read: a write racing with it costs one reload.
  ShardVersion version{std::make_shared<const ShardFile>(std::move(*loaded)), stamp, std::nullopt, false};
  shard_cache_put(cache_key(store, n), version);
  return version;
}

SharedShard get_shard(const ShardStore& store, unsigned n) { return get_shard_version(store, n).shard; }

// Fills in the identity that load_shard_file compares; a shard written without it would be refused
// at the next read.
ShardFile new_shard(const ShardStore& store, unsigned n) {
  ShardFile shard;
  shard.root = store.root;
  shard.scope = std::string(scope_name(store.scope));
  shard.id = n;
  return shard;
}

namespace {

// Writes the text of shard n atomically and takes the new file's stamp (nothing when it cannot be
// taken). False when the write failed.
bool write_shard_text(const ShardStore& store, unsigned n, std::string_view text, std::optional<FileStamp>& stamp) {
  std::error_code error;
  std::filesystem::create_directories(store.shard_dir, error);
  if (error) return false;
  const std::filesystem::path target = shard_file_path(store, n);
  if (write_file_atomically(target, text)) return false;
  stamp = read_file_stamp(target);
  return true;
}

}  // namespace

ShardSaveResult save_shard(const ShardStore& store, ShardFile&& shard) {
  // Encoded before anything is written, because the limit applies to the text and its size is also
  // recorded in the cache.
  const std::string text = encode_shard(shard);
  if (text.size() > store.max_shard_bytes) return ShardSaveResult::TooLarge;
  const unsigned n = static_cast<unsigned>(shard.id);
  std::optional<FileStamp> stamp;
  if (!write_shard_text(store, n, text, stamp)) return ShardSaveResult::Failed;
  // Without the new stamp the cache is left alone: a stale cached copy fails its stamp test.
  if (stamp) {
    shard_cache_put(cache_key(store, n),
                    {std::make_shared<const ShardFile>(std::move(shard)), stamp, text.size(), false});
  }
  return ShardSaveResult::Saved;
}

void hold_shard(const ShardStore& store, const ShardVersion& base, ShardFile&& shard, std::uint64_t encoded_bytes) {
  const unsigned n = static_cast<unsigned>(shard.id);
  // Keeping base's stamp, not a new one, lets lookups match while the file on disk is still the
  // one the change began from.
  shard_cache_put(cache_key(store, n),
                  {std::make_shared<const ShardFile>(std::move(shard)), base.stamp, encoded_bytes, true});
}

bool write_held_shard(const ShardStore& store, unsigned n, const ShardVersion& held) {
  std::optional<FileStamp> stamp;
  // The size is not tested again here; hold_shard requires its caller to have done so. held.shard
  // must not be null.
  if (!write_shard_text(store, n, encode_shard(*held.shard), stamp)) return false;
  // Without the new stamp the shard stays held: the changed file then drops it, and the file,
  // which holds the same entries, answers instead.
  if (stamp) shard_cache_mark_written(cache_key(store, n), held.shard, *stamp);
  return true;
}

// Files and entries are counted independently: a refused file adds to shard_files and bytes but
// not to entries, and a held shard without a file does the reverse.
ShardStoreStats shard_store_stats(const ShardStore& store) {
  ShardStoreStats stats;
  for (unsigned n = 0; n < kShardCount; ++n) {
    if (const auto stamp = read_file_stamp(shard_file_path(store, n))) {
      ++stats.shard_files;
      stats.bytes += stamp->size;
    }
    if (const SharedShard shard = get_shard(store, n)) {
      stats.entries += shard->files.size();
      for (const auto& [key, entry] : shard->files) stats.skipped += entry.skipped ? 1 : 0;
    }
  }
  return stats;
}

std::uint64_t shard_entry_count(const ShardStore& store) {
  std::uint64_t entries = 0;
  for (unsigned n = 0; n < kShardCount; ++n) {
    if (const SharedShard shard = get_shard(store, n)) entries += shard->files.size();
  }
  return entries;
}

bool entry_is_fresh(const ShardEntry& entry, const std::optional<EntryStamp>& stamp,
                    std::uint64_t now_seconds) {
  // With no stamp, an indexed entry is stale at once, while a skipped one is still judged by its
  // kind of skip below.
  if (!stamp) {
    if (!entry.skipped) return false;
  } else {
    if (stamp->size != entry.size) return false;
    // An unknown or zero time leaves the decision to the size. For an entry of 120 bytes and time
    // 5000, a stamp of 120 and 0 is fresh, and 120 and 6000 is stale.
    if (!entry.skipped) return !stamp->mtime || *stamp->mtime == 0 || *stamp->mtime == entry.mtime;
  }
  switch (entry.placeholder) {
    case SkipKind::SizeLimit: return entry.limit_bytes == kPerFileCap;
    case SkipKind::Permanent: return true;
    case SkipKind::Transient:
      // For an attempt at 1000, the entry is fresh at 1299 and due at 1300. A clock set back
      // before the attempt makes it due immediately.
      return now_seconds >= entry.attempted_at && now_seconds - entry.attempted_at < kTransientRetrySeconds;
  }
  return false;
}

}  // namespace brenlo::search
