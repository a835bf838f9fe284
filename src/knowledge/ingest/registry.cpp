/*
 * Holds the snapshots and cancel flags of ingest jobs in two maps guarded by one mutex. A job
 * enters through register_ingest_job, which refuses a second running one, or through
 * adopt_queued_jobs, which takes over stored snapshots. The running job changes its snapshot
 * through update_ingest_job and polls its flag, while readers get copies they can use without the
 * lock.
 */
#include "knowledge/ingest/registry.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "lib/timestamp.h"

namespace brenlo {
namespace {

// Takes no lock itself: the caller must hold the registry's mutex, as for fresh_job_id.
bool any_job_running(const IngestRegistry& registry) {
  return std::ranges::any_of(registry.jobs, [](const auto& entry) { return entry.second.status == JobStatus::Running; });
}

// "ingest-" + the current milliseconds. A job that started and ended within the same millisecond
// as its successor would otherwise be overwritten, so a taken id counts on to the next free one.
std::string fresh_job_id(const IngestRegistry& registry) {
  std::uint64_t millis = now_unix_millis();
  while (registry.jobs.contains("ingest-" + std::to_string(millis))) ++millis;
  return "ingest-" + std::to_string(millis);
}

}  // namespace

std::shared_ptr<IngestRegistry> ingest_registry_of(AiState& state) {
  // Callers that arrive together for the first time get the same registry, since call_once makes
  // the others wait until it is built.
  std::call_once(state.ingest_made, [&state] { state.ingest = std::make_shared<IngestRegistry>(); });
  return state.ingest;
}

Result<RegisteredJob> register_ingest_job(IngestRegistry& registry, std::uint64_t total) {
  std::lock_guard lock(registry.mutex);
  // The check and the insertion below share one lock, so two starts at the same moment cannot both
  // pass.
  if (any_job_running(registry)) return fail(invalid_argument("已有摄入作业正在运行，请先取消或等待完成"));
  const std::string now = now_utc_timestamp();
  RegisteredJob job{.id = fresh_job_id(registry), .cancel = std::make_shared<std::atomic<bool>>(false)};
  registry.jobs[job.id] = JobSnapshot{
      .id = job.id,
      .message = "作业已启动",
      .started_at = now,
      .updated_at = now,
      .total = total,
      .status = JobStatus::Running,
  };
  // The map and the returned job share one atomic, so a cancel through either is seen by
  // ingest_cancel_requested.
  registry.cancel_flags[job.id] = job.cancel;
  return job;
}

std::optional<JobSnapshot> job_snapshot_of(IngestRegistry& registry, std::string_view job_id) {
  std::lock_guard lock(registry.mutex);
  const auto found = registry.jobs.find(std::string(job_id));
  if (found == registry.jobs.end()) return std::nullopt;
  return found->second;
}

std::vector<JobSnapshot> list_ingest_jobs(IngestRegistry& registry) {
  std::vector<JobSnapshot> jobs;
  {
    std::lock_guard lock(registry.mutex);
    jobs.reserve(registry.jobs.size());
    for (const auto& [id, job] : registry.jobs) jobs.push_back(job);
  }
  // Newest first, sorted on the copies after the lock is released.
  std::ranges::stable_sort(jobs, std::ranges::greater{}, &JobSnapshot::started_at);
  return jobs;
}

// True means the flag is set, not that the job has stopped; the job sees it at its next check. An
// adopted job has no flag, so it gives false.
bool cancel_ingest_job(IngestRegistry& registry, std::string_view job_id) {
  std::lock_guard lock(registry.mutex);
  const auto found = registry.cancel_flags.find(std::string(job_id));
  if (found == registry.cancel_flags.end()) return false;
  found->second->store(true);
  return true;
}

bool ingest_cancel_requested(IngestRegistry& registry, std::string_view job_id) {
  std::lock_guard lock(registry.mutex);
  const auto found = registry.cancel_flags.find(std::string(job_id));
  return found != registry.cancel_flags.end() && found->second->load();
}

// The change runs under the lock and before the return, so it may capture the caller's locals by
// reference.
bool update_ingest_job(IngestRegistry& registry, std::string_view job_id,
                       const std::function<void(JobSnapshot&)>& change) {
  std::lock_guard lock(registry.mutex);
  const auto found = registry.jobs.find(std::string(job_id));
  if (found == registry.jobs.end()) return false;
  change(found->second);
  return true;
}

void adopt_queued_jobs(IngestRegistry& registry, const std::vector<JobSnapshot>& stored) {
  std::lock_guard lock(registry.mutex);
  for (const JobSnapshot& job : stored) {
    // A job already in the registry wins over a stored one with the same id, so live progress is
    // not overwritten.
    if (registry.jobs.contains(job.id)) continue;
    JobSnapshot adopted = job;
    // A stored job has no task behind it here; left as Running, it would make register_ingest_job
    // refuse every new job.
    if (adopted.status == JobStatus::Running) {
      adopted.status = JobStatus::Interrupted;
      adopted.message = std::string(kInterruptedJobMessage);
    }
    registry.jobs.emplace(adopted.id, std::move(adopted));
  }
}

}  // namespace brenlo
