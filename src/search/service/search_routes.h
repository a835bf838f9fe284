// The three routes of a search over a local root or a remote project: names only (path and file
// fields), the index route (text fields with the default per-file limit) and the direct scan (a
// per-file limit below 32 MiB, or a remote project whose index folder cannot be had). Each ranks
// every hit it finds; the request keeps the best max_results.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/app_error.h"
#include "search/hit_ranking.h"
#include "search/backend/remote_target.h"
#include "search/matcher/matcher.h"
#include "search/service/offline_root.h"
#include "search/service/search_query.h"

namespace brenlo::search {

// What every route gets from the request. Exactly one of `offline` and `online` is set.
struct RouteInput {
  const OfflineRoot* offline;
  RemoteSearchTarget* online;
  SearchScope scope;
  const NormalizedQuery& query;
  const std::vector<IndexFileRecord>& records;  // listing order
  const KeywordMatcher& matcher;
  const MatchOptions& options;
};

struct RouteOutput {
  HitRanking ranking{1};
  std::uint64_t skipped = 0;
  bool early_stopped = false;
  bool timed_out = false;
};

// The thresholds of the index route: up to 30 stale files are indexed inline, more are left to the
// maintenance thread (and searched directly meanwhile).
inline constexpr std::size_t kInlineUpdateLimit = 30;

// The text of the listed file `path` below `root`, at most `cap` bytes and never more than 32 MiB,
// or nothing (too large, unreadable, not UTF-8, a link leading out of the root).
std::optional<std::string> try_read_local_text(const std::string& root, const std::string& path, std::uint64_t cap);

// Threads that read or fetch the files of one search: at most 8 for a local root, and at most 4
// for a remote project (so that one search makes at most 4 requests at a time).
unsigned scan_worker_count(const RouteInput& input, std::size_t files);

// The text of a listed file of the request's target (read from disk, or fetched), at most `cap`
// bytes, or nothing.
std::optional<std::string> read_listed_text(const RouteInput& input, const IndexFileRecord& record,
                                            std::uint64_t cap);

// Matches a listed file (with its text for the text fields) and wraps the result as a hit.
std::optional<SearchHit> match_listed_entry(SearchField field, const IndexFileRecord& record,
                                            std::optional<MatchText> text, const KeywordMatcher& matcher,
                                            const MatchOptions& options);

RouteOutput run_names_route(const RouteInput& input);
// `index` is where the target's index lives: the local root's own, or the remote project's online
// index folder.
Result<RouteOutput> run_index_route(const RouteInput& input, const LocalCacheDirs& index);
Result<RouteOutput> run_direct_scan(const RouteInput& input);

}  // namespace brenlo::search
