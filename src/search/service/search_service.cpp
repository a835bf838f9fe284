/*
 * Runs one search from query to answer: it resolves the target, normalizes the query, lists the
 * records, builds the matcher, runs one route and copies its output into the result. A failure at
 * any step returns at once with that step's error. The target, records, matcher and options are
 * locals of run_search_blocking, and the routes borrow them through RouteInput.
 */
#include "search/service/search_service.h"

#include <chrono>

#include "config/app_config.h"
#include "search/service/search_routes.h"

namespace brenlo::search {
namespace {

// The target of one request: the offline root of a local repository, or the active remote project
// (whose caches live as long as the request).
struct SearchTarget {
  // resolve_search_target sets exactly one of these two, and the code below tells the modes apart
  // by whether online is null.
  std::optional<OfflineRoot> offline;
  std::unique_ptr<RemoteSearchTarget> online;
};

Result<SearchTarget> resolve_search_target() {
  SearchTarget target;
  if (load_app_config().mode == DataSourceMode::Online) {
    auto online = resolve_remote_search_target();
    if (!online) return fail(online.error());
    target.online = std::move(*online);
  } else {
    auto offline = resolve_offline_root();
    if (!offline) return fail(offline.error());
    target.offline = std::move(*offline);
  }
  return target;
}

// Remote records are moved into a shared vector so that both modes return the same type; the
// offline ones may be shared with the kept listing.
Result<ListedRecords> list_scope_files(SearchTarget& target, SearchScope scope) {
  if (!target.online) return collect_scope_files(*target.offline, scope);
  auto records = list_remote_files_blocking(*target.online, scope);
  if (!records) return fail(records.error());
  return std::make_shared<const std::vector<IndexFileRecord>>(std::move(*records));
}

Result<RouteOutput> run_route(const RouteInput& input) {
  switch (input.query.field) {
    case SearchField::Path:
    case SearchField::File: return run_names_route(input);
    default: break;
  }
  // The limit decides the route: 33554431 bytes goes to the direct scan, while the default
  // 33554432 or anything larger goes on to the index.
  if (input.query.max_file_bytes < kDefaultMaxFileBytes) return run_direct_scan(input);
  // With online null, offline is set, so it can be dereferenced here.
  if (input.online == nullptr) return run_index_route(input, local_cache_dirs(input.offline->root));
  // A remote project whose index folder cannot be made is searched file by file.
  if (const std::optional<LocalCacheDirs> index = online_index_dir(*input.online)) {
    return run_index_route(input, *index);
  }
  return run_direct_scan(input);
}

}  // namespace

Result<SearchResult> run_search_blocking(const SearchQuery& query) {
  auto target = resolve_search_target();
  if (!target) return fail(target.error());
  // The clock starts once the target is resolved, so elapsed_ms covers normalizing, listing and
  // searching but not the target lookup.
  const auto start = std::chrono::steady_clock::now();

  // Mind maps cannot be searched by line, so their default must be a name field or normalization
  // would refuse a query that names no field.
  const SearchField default_field = query.scope == SearchScope::Mindmap ? SearchField::File : SearchField::Line;
  auto normalized = normalize_search_query(query, default_field);
  if (!normalized) return fail(normalized.error());
  auto records = list_scope_files(*target, query.scope);
  if (!records) return fail(records.error());

  const KeywordMatcher matcher = build_keyword_matcher(normalized->keyword, normalized->case_sensitive);
  MatchOptions options;
  options.max_per_file = normalized->max_per_file;
  options.case_sensitive = normalized->case_sensitive;
  // This holds pointers and references into the locals above, so they must stay alive and in place
  // until run_route returns.
  const RouteInput input{target->offline ? &*target->offline : nullptr, target->online.get(), query.scope,
                         *normalized, **records, matcher, options};
  auto output = run_route(input);
  if (!output) return fail(output.error());

  SearchResult result;
  result.field = normalized->field;
  result.truncated = output->ranking.truncated();
  result.hits = output->ranking.take_sorted();
  result.skipped = output->skipped;
  result.early_stopped = output->early_stopped;
  result.timed_out = output->timed_out;
  result.elapsed_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  return result;
}

}  // namespace brenlo::search
