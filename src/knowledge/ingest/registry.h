// The process-wide registry of knowledge-ingest jobs: one snapshot and one cancel flag per job id,
// both kept until the process ends. At most one job runs at a time. One mutex guards both maps;
// it is held only for a lookup or an update, never across file, network or model work.
//
// The registry is plain data so that AiState can hold it; every access goes through the functions
// below, which take the lock themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_state/ai_state.h"
#include "ai_state/cancel_flag.h"
#include "knowledge/ingest/state_records.h"
#include "lib/app_error.h"

namespace brenlo {

struct IngestRegistry {
  std::mutex mutex;
  std::map<std::string, JobSnapshot> jobs;        // job id -> snapshot
  std::map<std::string, CancelFlag> cancel_flags;  // job id -> flag, false when created
};

// The process's registry, made on first use; the pointer keeps it alive for a running job.
std::shared_ptr<IngestRegistry> ingest_registry_of(AiState& state);

// The message of a job found running in the stored queue that this process does not hold.
inline constexpr std::string_view kInterruptedJobMessage = "进程退出导致作业中断，可重新执行摄入";

struct RegisteredJob {
  std::string id;
  CancelFlag cancel;
};

// Adds a "running" job of `total` sources with the message "作业已启动", its id "ingest-" and the
// current Unix milliseconds (counted on past an id already held, so no earlier job is replaced),
// and a fresh cancel flag. Refused with the invalid-argument error
// "已有摄入作业正在运行，请先取消或等待完成" while any job is running.
Result<RegisteredJob> register_ingest_job(IngestRegistry& registry, std::uint64_t total);

// Copies of one snapshot, or of all of them sorted by started_at descending (newest first).
std::optional<JobSnapshot> job_snapshot_of(IngestRegistry& registry, std::string_view job_id);
std::vector<JobSnapshot> list_ingest_jobs(IngestRegistry& registry);

// Sets the job's cancel flag; false when the registry holds no flag for that id. The snapshot is
// left alone: the job notices the flag and ends itself.
bool cancel_ingest_job(IngestRegistry& registry, std::string_view job_id);

// True once the job's flag was set; false for an unknown id.
bool ingest_cancel_requested(IngestRegistry& registry, std::string_view job_id);

// Lets the job change its own snapshot under the lock; false when the id is unknown.
bool update_ingest_job(IngestRegistry& registry, std::string_view job_id,
                       const std::function<void(JobSnapshot&)>& change);

// Takes in the jobs of a stored queue, in their order. An id the registry already holds keeps the
// registry's job; a stored job still "running" belonged to an earlier process and comes in as
// "interrupted" with kInterruptedJobMessage, every other field as stored.
void adopt_queued_jobs(IngestRegistry& registry, const std::vector<JobSnapshot>& stored);

}  // namespace brenlo
