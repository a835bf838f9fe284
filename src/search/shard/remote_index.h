// The local copy of a remote project's search index: a shard store rooted at the project's online
// index folder, plus one meta file per scope ("remote-meta-<scope>.json" beside the shards) that
// records how many files the copy held after its last update and how many the service listed.
//
// Before the copy answers, it is reconciled with the current listing: a copy holding fewer than
// 95 % of the listed files is thrown away and rebuilt whole; one holding more loses the entries
// of files no longer listed; then the listed files whose entries do not match the listing's size
// and time are fetched and indexed like local files.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/app_error.h"
#include "search/backend/remote_target.h"
#include "search/shard/local_update.h"

namespace brenlo::search {

// A project's texts are written to the copy in batches of this size as they are fetched, so that
// a listing of many large notes never has them all in memory at once.
inline constexpr std::uint64_t kRemoteBatchTextBytes = std::uint64_t{16} << 20;

struct RemoteIndexMeta {
  std::uint32_t version = 1;
  std::string project;  // kept as found; written empty in a new meta
  std::string scope;    // "markdown" / "mindmap"
  std::string root;     // the index folder
  std::uint64_t file_count = 0;    // entries after the last recorded update (0 once a rebuild began)
  std::uint64_t remote_count = 0;  // files listed at the last reconciliation
  std::uint64_t generated_at = 0;  // Unix seconds of the creation or the last full rebuild
  std::uint64_t validated_at = 0;  // Unix seconds of the last reconciliation or count update
  std::string hash_algo = "fnv1a64";
  bool operator==(const RemoteIndexMeta&) const = default;
};

enum class ReconcileOutcome {
  FullRebuild,   // the copy held fewer than 95 % of the listed files and was cleared
  InSync,        // as many entries as listed files
  TrimmedExtra,  // more entries than listed files: those of unlisted files were removed
  Incremental,   // at least 95 % but fewer than all: the next update fetches what is missing
};

// <index folder>/.cache/brenlo-search/remote-meta-<scope>.json
std::filesystem::path remote_meta_path(const std::string& index_root, SearchScope scope);

// The meta, or nothing when the file is missing, unreadable, not JSON, lacks one of the nine keys
// or repeats one.
std::optional<RemoteIndexMeta> read_remote_meta(const std::string& index_root, SearchScope scope);

// Writes the meta compact and atomically, creating its folder.
Result<void> write_remote_meta(const std::string& index_root, SearchScope scope, const RemoteIndexMeta& meta);

// Sets file_count to `count` and validated_at to now (starting from a new meta when none can be
// read). A write failure is ignored: the next reconciliation reads the previous meta.
void record_remote_index_count(const std::string& index_root, SearchScope scope, std::uint64_t count);

// Compares the copy with the listing (see above) and rewrites the meta with the listed count.
ReconcileOutcome reconcile_remote_index(const ShardStore& store, const std::vector<IndexFileRecord>& listing);

// The files of a remote project as the index update sees them: stamped from the target's latest
// listing and fetched through its text cache, and written in batches of 16 MiB of text. The
// source refers to `store` and `target`.
IndexSource remote_index_source(const ShardStore& store, RemoteSearchTarget& target);

std::vector<std::size_t> stale_remote_entries(const ShardStore& store, RemoteSearchTarget& target,
                                              const std::vector<IndexFileRecord>& listing);

// Brings the copy up to date with the listing, fetching until `deadline` when one is given (see
// update_shards); nothing when `wait` is SkipWhenBusy and another update of the copy is running.
std::optional<IndexUpdateReport> update_remote_shards(
    const ShardStore& store, RemoteSearchTarget& target, const std::vector<IndexFileRecord>& listing,
    UpdateWait wait = UpdateWait::Wait, std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// The count the meta records after an update: the listed count when the update stopped at the
// store's capacity or at its deadline (so that the next reconciliation finds no shortfall and
// does not throw away what was fetched; the files left stale are fetched by later updates), else
// the entries held.
std::uint64_t remote_count_after_update(const ShardStore& store, const IndexUpdateReport& report,
                                        std::size_t listed);

// The background refresh of the configured remote project's copy at `index_root` for a scope:
// reconcile, update over the whole listing, record the count. Does nothing when the remote
// settings are incomplete, the folder is not the configured project's, or the listing fails.
void maintain_online_index(const std::string& index_root, SearchScope scope);

}  // namespace brenlo::search
