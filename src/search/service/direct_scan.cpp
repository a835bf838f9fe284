#include "search/service/search_routes.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "search/index/token_index.h"
#include "search/worker_threads.h"

namespace brenlo::search {
namespace {

using Clock = std::chrono::steady_clock;

// A local root's files are narrowed by its token index first; a remote project has none, so every
// listed file is fetched.
std::vector<IndexFileRecord> scan_candidates(const RouteInput& input) {
  if (input.online != nullptr) return input.records;
  const LocalCacheDirs dirs = local_cache_dirs(input.offline->root);
  return load_or_build_token_index(dirs.cache_dir, dirs.root, input.scope, input.query.keyword, input.records);
}

}  // namespace

std::chrono::steady_clock::time_point deadline_after(std::uint64_t timeout_ms) {
  const Clock::time_point now = Clock::now();
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now).count();
  if (timeout_ms >= static_cast<std::uint64_t>(room)) return Clock::time_point::max();
  return now + std::chrono::milliseconds(timeout_ms);
}

unsigned scan_worker_count(const RouteInput& input, std::size_t files) {
  return worker_count(files, input.online != nullptr ? 4 : 8);
}

Result<RouteOutput> run_direct_scan(const RouteInput& input) {
  RouteOutput output{HitRanking(input.query.max_results)};
  const std::vector<IndexFileRecord> candidates = scan_candidates(input);
  if (candidates.empty()) return output;

  const unsigned workers = scan_worker_count(input, candidates.size());
  const Clock::time_point deadline = deadline_after(input.query.timeout_ms);
  std::atomic<bool> stop{false};
  std::atomic<bool> timed_out{false};
  std::mutex merge_mutex;
  // Worker k takes candidates k, k + W, k + 2W ...; each stops once it holds max_results hits and
  // finds one more readable file, and every worker stops at the deadline (checked between files).
  auto worker = [&](unsigned k) {
    std::vector<SearchHit> hits;
    std::uint64_t skipped = 0;
    for (std::size_t i = k; i < candidates.size() && !stop.load(std::memory_order_relaxed); i += workers) {
      if (Clock::now() > deadline) {
        timed_out.store(true, std::memory_order_relaxed);
        stop.store(true, std::memory_order_relaxed);
        break;
      }
      const IndexFileRecord& record = candidates[i];
      const std::optional<std::string> text = read_listed_text(input, record, input.query.max_file_bytes);
      if (!text) {
        ++skipped;
        continue;
      }
      if (hits.size() >= input.query.max_results) {
        stop.store(true, std::memory_order_relaxed);
        break;
      }
      if (auto hit = match_listed_entry(input.query.field, record, MatchText{*text, std::nullopt}, input.matcher,
                                        input.options)) {
        hits.push_back(std::move(*hit));
      }
    }
    std::lock_guard lock(merge_mutex);
    for (SearchHit& hit : hits) output.ranking.offer(std::move(hit));
    output.skipped += skipped;
  };
  if (auto started = run_workers(workers, worker); !started) return fail(started.error());
  output.early_stopped = stop.load();
  output.timed_out = timed_out.load();
  return output;
}

}  // namespace brenlo::search
