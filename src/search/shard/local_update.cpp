#include "search/shard/local_update.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "lib/timestamp.h"
#include "search/shard/entry_builder.h"
#include "search/shard/shard_cache.h"
#include "search/store_locks.h"
#include "search/worker_threads.h"

namespace brenlo::search {
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t elapsed_ms_since(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Bytes a shard needs beside its entries: the top-level keys and the root.
std::size_t shard_overhead(const ShardStore& store) { return 128 + 2 * store.root.size(); }

// The entry when it fits in a shard; otherwise a size-limit skip, like a file over the cap, rather
// than a shard that cannot be saved. Escapes can make the JSON of a text up to six times its size;
// the entry is measured only when that may matter.
ShardEntry entry_that_fits(const ShardStore& store, const IndexFileRecord& record, ShardEntry entry) {
  if (6 * entry.text.size() + 64 * entry.line_count + shard_overhead(store) > store.max_shard_bytes &&
      encoded_member_size(entry.relative_path, entry) + shard_overhead(store) > store.max_shard_bytes) {
    return build_skipped_entry(record, entry.size, entry.mtime, SkipKind::SizeLimit, std::string(kSizeLimitReason));
  }
  return entry;
}

// Reads one stale file, through the worker's read buffer, and builds its entry. The stamp is taken
// as the freshness check takes it, below the open root.
ShardEntry index_local_file(const ShardStore& store, const FolderStamps& stamps, const IndexFileRecord& record,
                            TextArena& arena) {
  const std::optional<FileStamp> stamp = stamps.stamp(record.path);
  const std::uint64_t size = stamp ? stamp->size : 0;
  const std::uint64_t mtime = stamp && stamp->mtime_after_epoch ? stamp->mtime : 0;
  std::string& text = arena.read_buffer();
  CappedRead read = read_file_capped(store.root, record.path, kPerFileCap, text);
  if (read.kind != CappedRead::Kind::Text) return entry_from_read(store, record, size, mtime, std::move(read));
  return entry_that_fits(store, record, build_indexed_entry(record, text, arena, size, mtime));
}

// Saves a changed shard. When it is too large, the largest of the entries this pass produced for
// it are recorded as size-limit skips, one after another, so that the other changes are kept.
ShardSaveResult save_changed_shard(const ShardStore& store, ShardFile& shard,
                                   const std::vector<std::string>& produced_keys, bool& demoted) {
  for (;;) {
    const ShardSaveResult result = save_shard(store, std::move(shard));
    if (result != ShardSaveResult::TooLarge) return result;
    ShardEntry* largest = nullptr;
    for (const std::string& key : produced_keys) {
      ShardEntry& entry = shard.files.at(key);
      if (!entry.skipped && (largest == nullptr || entry.text.size() > largest->text.size())) largest = &entry;
    }
    if (largest == nullptr) return result;
    const IndexFileRecord record{largest->name, largest->path, largest->relative_path};
    *largest = build_skipped_entry(record, largest->size, largest->mtime, SkipKind::SizeLimit,
                                   std::string(kSizeLimitReason));
    demoted = true;
  }
}

// Every shard of the store, read on a few threads (a first read parses them all). The workers of
// a pass then only read the answer.
ShardSnapshot fetch_all_shards(const ShardStore& store) {
  ShardSnapshot shards;
  std::atomic<unsigned> next{0};
  const auto fetch = [&](unsigned) {
    for (unsigned n = next++; n < kShardCount; n = next++) shards[n] = get_shard(store, n);
  };
  if (!run_workers(worker_count(kShardCount), fetch)) fetch(0);
  return shards;
}

struct ShardWrite {
  bool saved = false;
  bool held = false;
  bool failed = false;
  bool capacity_reached = false;
};

// The keys of the listed files; nothing when the shards are known to hold no other entry.
using ListedKeys = std::unordered_set<std::string_view>;

// The size of a changed shard's compact JSON, followed through its changes when the size of the
// shard it was copied from is known: measuring a shard whole costs almost as much as encoding it.
class ChangedShardSize {
 public:
  // `base_bytes`: the size of the shard `copy` was made from, when known.
  ChangedShardSize(std::optional<std::uint64_t> base_bytes, const ShardFile& copy)
      : known_(base_bytes.has_value()), member_bytes_(known_ ? *base_bytes - encoded_shard_frame_size(copy) : 0) {}

  void remove(const std::string& key, const ShardEntry& entry) {
    if (known_) member_bytes_ -= encoded_member_size(key, entry);
  }
  void add(const std::string& key, const ShardEntry& entry) {
    if (known_) member_bytes_ += encoded_member_size(key, entry);
  }

  std::size_t bytes(const ShardFile& shard) const {
    return known_ ? member_bytes_ + encoded_shard_frame_size(shard) : encoded_shard_size(shard);
  }

 private:
  bool known_;
  std::size_t member_bytes_;  // of the entries, when known_
};

// Drops the entries of unlisted files from shard n and puts the produced entries in; then writes
// the shard when it changed, or holds it in memory (see hold_shard) when asked to and it fits.
// The shard is changed on a copy of the cached one (or a new one).
ShardWrite apply_shard_changes(const ShardStore& store, unsigned n, std::vector<ShardEntry>& produced,
                               const ListedKeys* listed, ShardWriting writing) {
  ShardWrite write;
  if (produced.empty() && listed == nullptr) return write;
  const ShardVersion current = get_shard_version(store, n);
  const auto unlisted = [&](const std::string& key) { return listed != nullptr && !listed->contains(key); };
  const bool has_unlisted =
      current.shard && std::any_of(current.shard->files.begin(), current.shard->files.end(),
                                   [&](const auto& item) { return unlisted(item.first); });
  if (produced.empty() && !has_unlisted) return write;
  ShardFile shard = current.shard ? ShardFile(*current.shard) : new_shard(store, n);
  const bool hold = writing == ShardWriting::Held;
  ChangedShardSize size(hold ? current.encoded_bytes : std::nullopt, shard);
  bool changed = false;
  for (auto it = shard.files.begin(); has_unlisted && it != shard.files.end();) {
    if (!unlisted(it->first)) {
      ++it;
      continue;
    }
    if (hold) size.remove(it->first, it->second);
    it = shard.files.erase(it);
    changed = true;
  }
  std::vector<std::string> produced_keys;
  for (ShardEntry& entry : produced) {
    produced_keys.push_back(entry.relative_path);
    if (hold) {
      if (const auto old = shard.files.find(entry.relative_path); old != shard.files.end()) {
        size.remove(old->first, old->second);
      }
      size.add(entry.relative_path, entry);
    }
    shard.files.insert_or_assign(entry.relative_path, std::move(entry));
    changed = true;
  }
  if (!changed) return write;
  if (hold) {
    if (const std::size_t bytes = size.bytes(shard); bytes <= store.max_shard_bytes) {
      hold_shard(store, current, std::move(shard), bytes);
      write.held = true;
      return write;
    }
    // Too large: written now, which gives up the largest new entries as any write does.
  }
  bool demoted = false;
  switch (save_changed_shard(store, shard, produced_keys, demoted)) {
    case ShardSaveResult::Saved: write.saved = true; break;
    case ShardSaveResult::TooLarge: write.capacity_reached = true; break;
    case ShardSaveResult::Failed: write.failed = true; break;
  }
  write.capacity_reached = write.capacity_reached || demoted;
  return write;
}

// The entries produced for each shard, one per listed file. Plain arrays rather than maps: they
// are freed when written, and small blocks freed between the texts the shards keep would stay
// resident.
using EntriesByShard = std::array<std::vector<ShardEntry>, kShardCount>;

struct ShardWrites {
  std::uint64_t saved = 0;
  std::uint64_t held = 0;
  std::uint64_t failed = 0;
  bool capacity_reached = false;
};

// apply_shard_changes for every shard (the produced entries are moved out). Each shard is changed
// and written on its own, so the shards are spread over a few threads.
ShardWrites apply_to_shards(const ShardStore& store, EntriesByShard& produced, const ListedKeys* listed,
                            ShardWriting writing) {
  ShardWrites writes;
  std::mutex writes_mutex;
  // Without entries to drop, only the shards that get new entries change.
  std::vector<unsigned> due;
  for (unsigned n = 0; n < kShardCount; ++n) {
    if (listed != nullptr || !produced[n].empty()) due.push_back(n);
  }
  const unsigned workers = worker_count(due.size());
  const auto apply = [&](unsigned k) {
    for (std::size_t i = k; i < due.size(); i += workers) {
      const unsigned n = due[i];
      const ShardWrite write = apply_shard_changes(store, n, produced[n], listed, writing);
      std::lock_guard guard(writes_mutex);
      writes.saved += write.saved ? 1 : 0;
      writes.held += write.held ? 1 : 0;
      writes.failed += write.failed ? 1 : 0;
      writes.capacity_reached = writes.capacity_reached || write.capacity_reached;
    }
  };
  if (!run_workers(workers, apply)) {
    for (unsigned k = 0; k < workers; ++k) apply(k);
  }
  return writes;
}

// Entries produced and not yet written, by shard.
struct PendingEntries {
  EntriesByShard by_shard;
  std::uint64_t text_bytes = 0;
  std::uint64_t count = 0;

  void add(ShardEntry entry) {
    text_bytes += entry.text.size();
    ++count;
    by_shard[shard_for_key(entry.relative_path)].push_back(std::move(entry));
  }

  std::vector<ShardEntry> take_shard(unsigned n) {
    std::vector<ShardEntry> taken = std::exchange(by_shard[n], {});
    count -= taken.size();
    for (const ShardEntry& entry : taken) text_bytes -= entry.text.size();
    return taken;
  }
};

// Bytes of the store's shard files once the held shards are written: a held shard counts at the
// size of its compact JSON, any other at the size of its file as it is now.
std::uint64_t store_bytes(const ShardStore& store) {
  std::array<std::optional<std::uint64_t>, kShardCount> held_bytes{};
  for (const auto& [n, held] : shard_cache_held(store.root, store.scope)) held_bytes[n] = held.encoded_bytes;
  std::uint64_t bytes = 0;
  for (unsigned n = 0; n < kShardCount; ++n) {
    if (held_bytes[n]) bytes += *held_bytes[n];
    else if (const auto stamp = read_file_stamp(shard_file_path(store, n))) bytes += stamp->size;
  }
  return bytes;
}

// Reads the stale files on a few worker threads and writes their entries batch by batch (see
// IndexSource::batch_text_bytes), or, without batches, each shard once all its files are read.
// Stops taking files once the store's files reach max_store_bytes (checked after each batch) or
// the deadline has passed; files not taken stay stale.
class StreamingIndexer {
 public:
  StreamingIndexer(const ShardStore& store, const std::vector<IndexFileRecord>& listing,
                   const ListedKeys* listed, const IndexSource& source, ShardWriting writing,
                   std::optional<Clock::time_point> deadline, IndexUpdateReport& report)
      : store_(store),
        listing_(listing),
        listed_(listed),
        source_(source),
        writing_mode_(writing),
        deadline_(deadline),
        report_(report) {}

  // Answers whether the last write went over every shard, so that no entry of an unlisted file
  // is left (it does unless the store filled up).
  bool run(const std::vector<std::size_t>& stale) {
    const std::vector<std::size_t> order = reading_order(stale);
    const unsigned workers = worker_count(order.size());
    std::vector<TextArena> arenas(workers);
    const auto work = [&](unsigned k) { take_files(order, arenas[k]); };
    if (!run_workers(workers, work)) work(0);  // no thread could be had: do it here
    PendingEntries rest = std::exchange(pending_, {});
    write(rest);
    // The shards written or held as they were completed count toward the cap as well.
    const bool changed = report_.shards_written + report_.shards_held > 0;
    if (changed && !store_full_ && store_bytes(store_) >= store_.max_store_bytes) {
      report_.capacity_reached = true;
    }
    report_.failed += stale.size() - report_.indexed;
    return !store_full_;
  }

 private:
  // Without batches, the files are read shard by shard, and each shard is written by the worker
  // that completes it while the others go on reading: writing, and waiting for the disk, overlap
  // the reading instead of following it.
  std::vector<std::size_t> reading_order(const std::vector<std::size_t>& stale) {
    if (source_.batch_text_bytes > 0) return stale;
    std::vector<std::pair<unsigned, std::size_t>> keyed;
    keyed.reserve(stale.size());
    for (const std::size_t position : stale) {
      const unsigned n = shard_for_key(listing_[position].relative_path);
      ++unread_in_shard_[n];
      keyed.emplace_back(n, position);
    }
    // Each shard's entries are gathered under the lock: room for all of them is made beforehand,
    // so that no entry is moved again while the other workers wait.
    for (unsigned n = 0; n < kShardCount; ++n) pending_.by_shard[n].reserve(unread_in_shard_[n]);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto& [n, position] : keyed) order.push_back(position);
    return order;
  }

  bool must_stop() {
    if (stop_.load(std::memory_order_relaxed)) return true;
    if (deadline_ && Clock::now() > *deadline_) {
      std::lock_guard lock(pending_mutex_);
      report_.deadline_passed = true;
      stop_.store(true, std::memory_order_relaxed);
      return true;
    }
    return false;
  }

  void take_files(const std::vector<std::size_t>& positions, TextArena& arena) {
    for (;;) {
      {
        // While a batch is written, a worker that finds the next one full reads nothing more, so
        // that at most two batches are held whatever the speed of the disk.
        std::unique_lock lock(pending_mutex_);
        room_.wait(lock, [&] { return stop_.load(std::memory_order_relaxed) || !writing_ || !batch_due(); });
      }
      if (must_stop()) return;
      const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
      if (i >= positions.size()) return;
      add(source_.index_file(listing_[positions[i]], arena));
    }
  }

  bool batch_due() const {
    return source_.batch_text_bytes > 0 && pending_.text_bytes >= source_.batch_text_bytes;
  }

  // Adds an entry; when that fills a batch and no other is being written, writes it (and any
  // batch that filled meanwhile) on this thread.
  void add(ShardEntry entry) {
    std::unique_lock lock(pending_mutex_);
    ++report_.indexed;
    const unsigned n = shard_for_key(entry.relative_path);
    pending_.add(std::move(entry));
    if (source_.batch_text_bytes == 0 && --unread_in_shard_[n] == 0) {
      std::vector<ShardEntry> completed = pending_.take_shard(n);
      lock.unlock();
      const ShardWrite write = apply_shard_changes(store_, n, completed, listed_, writing_mode_);
      lock.lock();
      report_.shards_written += write.saved ? 1 : 0;
      report_.shards_held += write.held ? 1 : 0;
      report_.failed += write.failed ? 1 : 0;
      report_.capacity_reached = report_.capacity_reached || write.capacity_reached;
      return;
    }
    while (batch_due() && !writing_) {
      PendingEntries batch = std::exchange(pending_, {});
      writing_ = true;
      lock.unlock();
      write(batch);
      lock.lock();
      writing_ = false;
      room_.notify_all();
    }
  }

  // Writes one batch, then checks the store's size. A batch read while the store filled is
  // dropped. Called by one thread at a time.
  void write(PendingEntries& batch) {
    if (store_full_) {
      std::lock_guard lock(pending_mutex_);
      report_.indexed -= batch.count;
      return;
    }
    const ShardWrites written = apply_to_shards(store_, batch.by_shard, listed_, writing_mode_);
    // The store was below the cap before the first batch; a batch that changed no shard left it so.
    if (written.saved + written.held > 0) store_full_ = store_bytes(store_) >= store_.max_store_bytes;
    std::lock_guard lock(pending_mutex_);
    report_.shards_written += written.saved;
    report_.shards_held += written.held;
    report_.failed += written.failed;
    report_.capacity_reached = report_.capacity_reached || written.capacity_reached || store_full_;
    if (store_full_) stop_.store(true, std::memory_order_relaxed);
  }

  const ShardStore& store_;
  const std::vector<IndexFileRecord>& listing_;
  const ListedKeys* listed_;
  const IndexSource& source_;
  const ShardWriting writing_mode_;
  const std::optional<Clock::time_point> deadline_;
  IndexUpdateReport& report_;  // guarded by pending_mutex_ while workers run
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex pending_mutex_;
  std::condition_variable room_;  // a batch was written
  bool writing_ = false;          // guarded by pending_mutex_
  bool store_full_ = false;       // touched only by the thread writing a batch
  PendingEntries pending_;
  // Without batches: the files of each shard not read yet (guarded by pending_mutex_ while
  // workers run).
  std::array<std::size_t, kShardCount> unread_in_shard_{};
};

}  // namespace

ShardEntry entry_from_read(const ShardStore& store, const IndexFileRecord& record, std::uint64_t size,
                           std::uint64_t mtime, CappedRead read) {
  switch (read.kind) {
    case CappedRead::Kind::TooLarge:
      return build_skipped_entry(record, size, mtime, SkipKind::SizeLimit, std::string(kSizeLimitReason));
    case CappedRead::Kind::Permanent:
      return build_skipped_entry(record, size, mtime, SkipKind::Permanent, std::move(read.message));
    case CappedRead::Kind::Transient:
      return build_skipped_entry(record, size, mtime, SkipKind::Transient, std::move(read.message));
    case CappedRead::Kind::Text: break;
  }
  return entry_that_fits(store, record, build_indexed_entry(record, std::move(read.text), size, mtime));
}

IndexSource local_index_source(const ShardStore& store) {
  // Stamps are taken relative to the open root folder; the folder stays open as long as the source.
  auto stamps = std::make_shared<const FolderStamps>(store.root);
  return {
      [stamps](const IndexFileRecord& record) { return local_entry_stamp(stamps->stamp(record.path)); },
      [&store, stamps](const IndexFileRecord& record, TextArena& arena) {
        return index_local_file(store, *stamps, record, arena);
      },
  };
}

std::optional<EntryStamp> local_entry_stamp(const std::optional<FileStamp>& stamp) {
  if (!stamp) return std::nullopt;
  EntryStamp entry_stamp{stamp->size, std::nullopt};
  if (stamp->mtime_after_epoch && stamp->mtime != 0) entry_stamp.mtime = stamp->mtime;
  return entry_stamp;
}

std::vector<std::size_t> stale_entries(const ShardStore& store, const std::vector<IndexFileRecord>& listing,
                                       const IndexSource& source, ShardSnapshot* checked) {
  const ShardSnapshot shards = fetch_all_shards(store);
  std::vector<std::size_t> stale = stale_entries_in(shards, listing, source);
  if (checked != nullptr) *checked = shards;
  return stale;
}

std::vector<std::size_t> stale_entries_in(const ShardSnapshot& shards, const std::vector<IndexFileRecord>& listing,
                                          const IndexSource& source) {
  const std::uint64_t now = now_unix_seconds();
  const auto is_stale = [&](const IndexFileRecord& record) {
    const SharedShard& shard = shards[shard_for_key(record.relative_path)];
    if (!shard) return true;
    const auto found = shard->files.find(record.relative_path);
    return found == shard->files.end() || !entry_is_fresh(found->second, source.stamp(record), now);
  };
  // One stamp per file: on a large listing the stamps are spread over a few threads, each taking
  // one contiguous slice, so that the answer stays in listing order.
  constexpr std::size_t kFilesPerWorker = 1024;
  const unsigned workers = worker_count((listing.size() + kFilesPerWorker - 1) / kFilesPerWorker);
  std::vector<std::vector<std::size_t>> found(workers);
  const std::size_t slice = (listing.size() + workers - 1) / workers;
  const auto check_slice = [&](unsigned k) {
    for (std::size_t i = k * slice; i < std::min(listing.size(), (k + 1) * slice); ++i) {
      if (is_stale(listing[i])) found[k].push_back(i);
    }
  };
  if (workers == 1 || !run_workers(workers, check_slice)) {
    for (auto& part : found) part.clear();
    for (unsigned k = 0; k < workers; ++k) check_slice(k);
  }
  std::vector<std::size_t> stale;
  for (const auto& part : found) stale.insert(stale.end(), part.begin(), part.end());
  return stale;
}

std::vector<std::size_t> stale_local_entries(const ShardStore& store, const std::vector<IndexFileRecord>& listing,
                                             ShardSnapshot* checked) {
  return stale_entries(store, listing, local_index_source(store), checked);
}

std::optional<IndexUpdateReport> update_shards(const ShardStore& store, const std::vector<IndexFileRecord>& listing,
                                               const IndexSource& source, UpdateWait wait, const ListingCheck* known,
                                               std::optional<std::chrono::steady_clock::time_point> deadline,
                                               ShardWriting writing) {
  std::unique_lock lock(index_write_lock(IndexFiles::Shards, store.root, store.scope), std::defer_lock);
  if (wait == UpdateWait::Wait) lock.lock();
  else if (!lock.try_lock()) return std::nullopt;

  const Clock::time_point start = Clock::now();
  IndexUpdateReport report;
  ListedKeys listed;
  const bool only_listed = known != nullptr && known->only_listed_entries;
  if (!only_listed) {
    listed.reserve(listing.size());
    for (const IndexFileRecord& record : listing) listed.insert(record.relative_path);
  }
  const ListedKeys* to_keep = only_listed ? nullptr : &listed;

  const std::vector<std::size_t> stale = known ? known->stale : stale_entries(store, listing, source);
  report.stale = stale.size();
  bool unlisted_dropped = false;
  if (!stale.empty()) {
    if (store_bytes(store) >= store.max_store_bytes) {
      report.capacity_reached = true;
      report.failed = stale.size();
    } else {
      unlisted_dropped = StreamingIndexer(store, listing, to_keep, source, writing, deadline, report).run(stale);
    }
  }

  if (!only_listed && !unlisted_dropped) {
    // The entries of unlisted files leave the shards, which no batch went over.
    EntriesByShard none;
    const ShardWrites written = apply_to_shards(store, none, to_keep, writing);
    report.shards_written += written.saved;
    report.shards_held += written.held;
    report.failed += written.failed;
    report.capacity_reached = report.capacity_reached || written.capacity_reached;
  }
  // Reading files and encoding shards on several threads leaves freed buffers in every thread's
  // heap; the allocator keeps them unless asked, and after a build that is as much again as the
  // index itself.
  if (report.shards_written > 0) ::malloc_trim(0);
  report.elapsed_ms = elapsed_ms_since(start);
  return report;
}

std::optional<IndexUpdateReport> update_local_shards(const ShardStore& store,
                                                     const std::vector<IndexFileRecord>& listing, UpdateWait wait,
                                                     const ListingCheck* known, ShardWriting writing) {
  return update_shards(store, listing, local_index_source(store), wait, known, std::nullopt, writing);
}

void write_held_shards() {
  bool written = false;
  for (const auto& [root, scope] : shard_cache_stores_with_held()) {
    const ShardStore store = open_shard_store(root, scope);
    std::error_code error;
    if (!std::filesystem::is_directory(store.root, error)) {
      // The root went away (a repository deleted): its index is not made again.
      shard_cache_evict_store(store.root, store.scope);
      continue;
    }
    std::lock_guard lock(index_write_lock(IndexFiles::Shards, store.root, store.scope));
    // Taken under the lock: no update changes them while they are written.
    for (const auto& [n, held] : shard_cache_held(store.root, store.scope)) {
      written = write_held_shard(store, n, held) || written;
    }
  }
  // Each write encodes its shard whole: after a cold build's shards, as much again as the index
  // would stay in the heap unless handed back.
  if (written) ::malloc_trim(0);
}

Result<IndexUpdateReport> warm_up_local_index(const ShardStore& store, const OfflineRoot& root, ShardWriting writing) {
  const auto records = collect_scope_files(root, store.scope);
  if (!records) return fail(records.error());
  return *update_local_shards(store, **records, UpdateWait::Wait, nullptr, writing);
}

Result<void> clear_shard_store(const ShardStore& store) {
  std::error_code error;
  std::filesystem::remove_all(store.shard_dir, error);
  if (error) return fail(internal_error("清空索引失败：" + error.message()));
  shard_cache_evict_store(store.root, store.scope);
  forget_scope_files(store.root, store.scope);
  return {};
}

}  // namespace brenlo::search
