// Keeping a shard store in step with its listing: stale files (decided from their size and time
// only) are read on a few worker threads and turned into entries, each shard that changed is
// written once, and the entries of files no longer listed are dropped. A local root's files are
// stamped and read from disk; a remote project's come through an IndexSource of its own.
//
// Two updates of one store never run at once: they take the store's update lock, so that no shard
// is written from two stale copies. A search that finds the lock taken does not wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "lib/app_error.h"
#include "search/search_types.h"
#include "search/service/offline_root.h"
#include "search/shard/entry_builder.h"
#include "search/shard/shard_store.h"
#include "search/shard/text_arena.h"

namespace brenlo::search {

struct IndexUpdateReport {
  std::uint64_t shards_written = 0;
  std::uint64_t indexed = 0;  // entries produced, indexed or skipped
  std::uint64_t failed = 0;   // stale files that produced no entry, plus shard writes that failed
  std::uint64_t stale = 0;
  std::uint64_t elapsed_ms = 0;
  bool capacity_reached = false;  // the store reached 1 GiB, or a shard its 24 MiB
  bool deadline_passed = false;   // the caller's deadline left stale files unread
  std::uint64_t shards_held = 0;  // changed shards held in memory, to be written later
};

// How an update sees the files of its listing: the stamp each has now (nothing when it cannot be
// had), and how a stale one becomes an entry (indexed, or skipped with the reason). Both are
// called from several threads at once; each worker gives index_file an arena of its own, where
// a source that reads the texts itself may keep them.
struct IndexSource {
  std::function<std::optional<EntryStamp>(const IndexFileRecord&)> stamp;
  std::function<ShardEntry(const IndexFileRecord&, TextArena&)> index_file;
  // The texts read are written to the shards whenever they reach this many bytes; 0 writes them
  // all at the end, each changed shard once. A source of outside texts sets a bound, so that
  // memory holds one batch however much is listed (at the price of writing a shard more often).
  std::uint64_t batch_text_bytes = 0;
};

// The files of the store's local root. The source refers to `store`, which must outlive it.
IndexSource local_index_source(const ShardStore& store);

// The entry of a file whose text was read with the per-file cap: indexed, or skipped by the
// kind of failure. A text whose entry could never fit in a shard is a size-limit skip.
ShardEntry entry_from_read(const ShardStore& store, const IndexFileRecord& record, std::uint64_t size,
                           std::uint64_t mtime, CappedRead read);

// The stamp the freshness rule sees for a local file: its size, and its time when after 1970.
std::optional<EntryStamp> local_entry_stamp(const std::optional<FileStamp>& stamp);

// Positions (ascending) of the listed files whose entry is missing or not fresh. `checked`, when
// given, receives the shards the entries were checked against.
std::vector<std::size_t> stale_entries(const ShardStore& store, const std::vector<IndexFileRecord>& listing,
                                       const IndexSource& source, ShardSnapshot* checked = nullptr);
std::vector<std::size_t> stale_local_entries(const ShardStore& store, const std::vector<IndexFileRecord>& listing,
                                             ShardSnapshot* checked = nullptr);
// As stale_entries, against shards the caller holds: no shard is read.
std::vector<std::size_t> stale_entries_in(const ShardSnapshot& shards, const std::vector<IndexFileRecord>& listing,
                                          const IndexSource& source);

enum class UpdateWait { Wait, SkipWhenBusy };

// When the changed shards are written: at once, or later (Held: each is held in memory, see
// hold_shard, and written by write_held_shards; a shard too large for the file is written at
// once, since a write decides which entries give way). A search holds them, so that it answers
// from memory without waiting for the disk.
enum class ShardWriting { Now, Held };

// What a caller learnt of the store when it checked the listing just before an update.
struct ListingCheck {
  std::vector<std::size_t> stale;  // what stale_entries answered
  // The shards held no entry of a file outside the listing, so the update has none to drop.
  // Should another update have added one since, it stays until the next update of the store.
  bool only_listed_entries = false;
};

// Brings the store up to date with the listing. Never fails: problems are counted in the report or
// recorded in skipped entries. Nothing when `wait` is SkipWhenBusy and another update of the store
// is running. `known`, when given, is what the caller just learnt of the listing (a caller that
// has it spares the update a second look at every file).
//
// Entries are written in batches of the source's batch_text_bytes. The update stops taking files
// once the store's files reach max_store_bytes after a batch (capacity_reached; the store may
// pass it by that batch) and, when a deadline is given, once it has passed (deadline_passed; a
// file being read is finished). Files not taken stay stale and count in `failed`.
std::optional<IndexUpdateReport> update_shards(
    const ShardStore& store, const std::vector<IndexFileRecord>& listing, const IndexSource& source,
    UpdateWait wait = UpdateWait::Wait, const ListingCheck* known = nullptr,
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
    ShardWriting writing = ShardWriting::Now);
std::optional<IndexUpdateReport> update_local_shards(const ShardStore& store,
                                                     const std::vector<IndexFileRecord>& listing,
                                                     UpdateWait wait = UpdateWait::Wait,
                                                     const ListingCheck* known = nullptr,
                                                     ShardWriting writing = ShardWriting::Now);

// Writes every shard that updates left held, each store's under its update lock (a shard whose
// write fails stays held). The maintenance thread calls it on every pass, and a program that ends
// calls it once more (write_held_shards_before_exit).
void write_held_shards();

// Lists the root's files for the store's scope (collect_scope_files: a listing whose folders are
// unchanged is not walked again) and updates
// the store with them. Fails only with the listing's error. A caller that holds the changed shards
// (a build at start-up, which then answers searches without waiting for 64 files to be flushed)
// needs the maintenance thread running to write them.
Result<IndexUpdateReport> warm_up_local_index(const ShardStore& store, const OfflineRoot& root,
                                              ShardWriting writing = ShardWriting::Now);

// Deletes the store's shard folder and forgets its cached shards and listing. Error (internal):
// "清空索引失败：…" when the folder cannot be deleted (then nothing is forgotten).
Result<void> clear_shard_store(const ShardStore& store);

}  // namespace brenlo::search
