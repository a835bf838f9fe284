// The active remote project as one search sees it: its id and repository name, the folder of its
// local index copy, its listings and the texts fetched for this search. A target lives for one
// request (or one background refresh of the index) and is shared by that request's worker threads.
// Its caches are bounded and each has its own lock, held only for a lookup or an update, never
// while a request to the service is in flight.
//
// Every call that reaches the service reads the configuration afresh and blocks the calling
// thread until the reply has arrived.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/app_error.h"
#include "search/search_types.h"
#include "search/service/offline_root.h"
#include "search/shard/entry_builder.h"
#include "search/shard/shard_store.h"

namespace brenlo::search {

inline constexpr std::size_t kMaxCachedTexts = 128;
inline constexpr std::uint64_t kMaxCachedTextBytes = 33554432;
inline constexpr auto kListingReuseTime = std::chrono::milliseconds(1500);

// Texts fetched during one request, least recently used first in `order`.
struct RemoteTextCache {
  std::deque<std::string> order;
  std::unordered_map<std::string, std::string> texts;
  std::uint64_t bytes = 0;
};

struct RemoteListing {
  std::chrono::steady_clock::time_point taken;
  std::vector<IndexFileRecord> records;
};

struct RemoteSearchTarget {
  std::string project_id;  // trimmed
  std::string name;        // the active repository's trimmed name, or "unnamed"

  std::mutex text_mutex;
  RemoteTextCache text_cache;
  std::mutex listing_mutex;
  std::map<SearchScope, RemoteListing> listing_cache;
  // Size and time of every file of the latest listing, by remote path; the freshness of an
  // indexed copy is judged against them.
  std::mutex stamps_mutex;
  std::unordered_map<std::string, EntryStamp> listing_stamps;
};

// The target of the configured remote project. Errors (invalid argument): "未配置远程服务地址",
// "未配置远程项目 ID".
Result<std::unique_ptr<RemoteSearchTarget>> resolve_remote_search_target();

// One folder-name segment for a text: its first 48 characters after trimming, each alphanumeric
// or "-" kept and anything else made "_" ("unnamed" when nothing is left), then "-" and the low
// 32 bits of the FNV-1a 64 hash of the untrimmed text as 8 hex digits, so that texts cut or
// cleaned alike still get different folders.
std::string sanitize_path_segment(std::string_view text);

// The folder of the project's local index copy, <app data>/brenlo-remote/<name>/<project>,
// created when missing; nothing when it cannot be had (the search then scans the files directly).
std::optional<LocalCacheDirs> online_index_dir(const RemoteSearchTarget& target);

// The project's notes or mind maps, in listing order; a listing of the same scope younger than
// 1.5 s is reused. A fresh listing replaces the target's stamps whole. The service's error
// passes through unchanged.
Result<std::vector<IndexFileRecord>> list_remote_files_blocking(RemoteSearchTarget& target, SearchScope scope);

// The stamp of a file of the latest listing, or nothing for a path it did not hold.
std::optional<EntryStamp> lookup_listing_stamp(RemoteSearchTarget& target, const std::string& path);

// A listing's modification text as nanoseconds since 1970 (UTC), or nothing when it cannot be
// read: a count of seconds, milliseconds or nanoseconds (told apart by size), or a date
// "YYYY-MM-DD" with an optional time "hh:mm:ss" after "T" or a blank (fractions and zones ignored).
std::optional<std::uint64_t> read_listing_time(std::string_view text);

// The text after one leading "T" or blank, or the text unchanged.
std::string_view skip_date_time_separator(std::string_view text);

// The text of a remote file for a search or the index: from the target's cache, else fetched.
// TooLarge when the text exceeds `cap` bytes (such a text is not cached); Permanent for a 4xx
// other than 408 and 429, or a text holding NUL; Transient for every other failure.
using FetchOutcome = CappedRead;
FetchOutcome fetch_remote_text_blocking(RemoteSearchTarget& target, const std::string& path, std::uint64_t cap);

// The text, or nothing whatever the failure.
std::optional<std::string> try_fetch_remote_text(RemoteSearchTarget& target, const std::string& path,
                                                 std::uint64_t cap);

}  // namespace brenlo::search
