/*
 * Turns the steps of a running job into changes of its registry snapshot and into the JSON events
 * of its channel. The setters and counters go through touch_job, which stamps the snapshot, while
 * job_counters reads through the same locked access without a stamp. Events are built from plain
 * arguments and a JobCounters copy, so the registry lock is not held while one is built or sent.
 */
#include "knowledge/ingest/job_progress.h"

#include "knowledge/ingest/generated_pages.h"
#include "lib/timestamp.h"

namespace brenlo {
namespace {

// Applies a change to the snapshot and stamps it.
void touch_job(IngestRegistry& registry, std::string_view job_id, const std::function<void(JobSnapshot&)>& change) {
  const std::string now = now_utc_timestamp();
  update_ingest_job(registry, job_id, [&](JobSnapshot& job) {
    // Runs while update_ingest_job holds the registry's mutex, so a change should stay short and
    // not call back into the registry.
    change(job);
    job.updated_at = now;
  });
}

}  // namespace

// An id the registry does not hold gives all zeros, since the lambda then does not run.
JobCounters job_counters(IngestRegistry& registry, std::string_view job_id) {
  JobCounters counters;
  update_ingest_job(registry, job_id, [&](JobSnapshot& job) {
    // The braces fill JobCounters by position. All six fields have the same type, so reordering
    // the struct without this list would swap counts silently.
    counters = {job.done, job.skipped, job.failed, job.prompt_tokens, job.completion_tokens, job.estimated_calls};
  });
  return counters;
}

void set_job_total(IngestRegistry& registry, std::string_view job_id, std::uint64_t total) {
  touch_job(registry, job_id, [total](JobSnapshot& job) { job.total = total; });
}

void set_job_current(IngestRegistry& registry, std::string_view job_id, std::string_view source) {
  touch_job(registry, job_id, [source](JobSnapshot& job) { job.current = source; });
}

void count_skipped_source(IngestRegistry& registry, std::string_view job_id) {
  touch_job(registry, job_id, [](JobSnapshot& job) { ++job.skipped; });
}

// ask_model calls this once per answered exchange, so a compiled source adds two. Exchanges of
// 1000/200 and 1500/800 tokens, the second estimated, add 2500, 1000 and 1.
void add_job_usage(IngestRegistry& registry, std::string_view job_id, const CallUsage& usage) {
  touch_job(registry, job_id, [&usage](JobSnapshot& job) {
    job.prompt_tokens += usage.prompt_tokens;
    job.completion_tokens += usage.completion_tokens;
    if (usage.estimated) ++job.estimated_calls;
  });
}

// ingest_source calls this after the page and the state files are written, so a page whose write
// failed is not counted as done.
void count_written_page(IngestRegistry& registry, std::string_view job_id) {
  touch_job(registry, job_id, [](JobSnapshot& job) {
    ++job.done;
    job.message.clear();
  });
}

// The log is appended after touch_job has released the lock, so file work does not hold up readers
// of the snapshot.
void record_source_failure(const KnowledgeLayout& layout, IngestRegistry& registry, std::string_view job_id,
                           std::string_view source, std::string_view reason) {
  touch_job(registry, job_id, [&](JobSnapshot& job) {
    ++job.failed;
    job.message = std::string(source) + " 失败：" + std::string(reason);
  });
  (void)append_ingest_log(layout, "- 失败 `" + std::string(source) + "`：" + std::string(reason));
}

// Moving the status away from Running is what lets register_ingest_job accept the next job.
void finish_job(IngestRegistry& registry, std::string_view job_id, JobStatus status, std::string_view message) {
  touch_job(registry, job_id, [&](JobSnapshot& job) {
    job.status = status;
    job.message = message;
    job.current.clear();
  });
}

Json ingest_progress_event(std::string_view job_id, const JobCounters& counters, std::uint64_t total,
                           std::string_view current) {
  return Json{{"kind", "progress"},
              {"job_id", job_id},
              {"done", counters.done},
              {"total", total},
              {"skipped", counters.skipped},
              {"failed", counters.failed},
              {"current", current},
              {"prompt_tokens", counters.prompt_tokens},
              {"completion_tokens", counters.completion_tokens},
              {"estimated_calls", counters.estimated_calls}};
}

// A cancelled job sends this event too; its status in the snapshot tells the two endings apart.
Json ingest_done_event(std::string_view job_id, const JobCounters& counters) {
  return Json{{"kind", "done"},
              {"job_id", job_id},
              {"done", counters.done},
              {"skipped", counters.skipped},
              {"failed", counters.failed},
              {"prompt_tokens", counters.prompt_tokens},
              {"completion_tokens", counters.completion_tokens},
              {"estimated_calls", counters.estimated_calls}};
}

Json ingest_error_event(std::string_view job_id, std::string_view message) {
  return Json{{"kind", "error"}, {"job_id", job_id}, {"message", message}};
}

void send_ingest_event(const Channel& channel, const Json& event) { (void)channel.send(event); }

}  // namespace brenlo
