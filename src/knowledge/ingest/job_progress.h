// How a running ingest job reports: its snapshot in the registry (each change under the
// registry's lock, with updated_at), the log line of a failed source, and the events on its
// channel. Every function does nothing to the snapshot of an id the registry does not hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "knowledge/ingest/registry.h"
#include "knowledge/store/knowledge_layout.h"
#include "lib/channel.h"
#include "lib/json.h"
#include "llm/client/usage_totals.h"

namespace brenlo {

// The counters as they stand.
struct JobCounters {
  std::uint64_t done = 0;
  std::uint64_t skipped = 0;
  std::uint64_t failed = 0;
  std::uint64_t prompt_tokens = 0;
  std::uint64_t completion_tokens = 0;
  std::uint64_t estimated_calls = 0;
};

JobCounters job_counters(IngestRegistry& registry, std::string_view job_id);
void set_job_total(IngestRegistry& registry, std::string_view job_id, std::uint64_t total);
void set_job_current(IngestRegistry& registry, std::string_view job_id, std::string_view source);
void count_skipped_source(IngestRegistry& registry, std::string_view job_id);
// Adds one model exchange's counts (estimated_calls grows by one for an estimate).
void add_job_usage(IngestRegistry& registry, std::string_view job_id, const CallUsage& usage);
// One more page written; the last failure's message is cleared.
void count_written_page(IngestRegistry& registry, std::string_view job_id);
// Counts a failed source with the message "<source> 失败：<reason>", then appends
// "- 失败 `<source>`：<reason>" to the log (a log failure is dropped).
void record_source_failure(const KnowledgeLayout& layout, IngestRegistry& registry, std::string_view job_id,
                           std::string_view source, std::string_view reason);
// The job's final status and message; current is emptied.
void finish_job(IngestRegistry& registry, std::string_view job_id, JobStatus status, std::string_view message);

// The events, as compact JSON objects with `kind` first:
//   {kind "progress", job_id, done, total, skipped, failed, current, prompt_tokens,
//    completion_tokens, estimated_calls}
//   {kind "done", job_id, done, skipped, failed, prompt_tokens, completion_tokens, estimated_calls}
//   {kind "error", job_id, message}
Json ingest_progress_event(std::string_view job_id, const JobCounters& counters, std::uint64_t total,
                           std::string_view current);
Json ingest_done_event(std::string_view job_id, const JobCounters& counters);
Json ingest_error_event(std::string_view job_id, std::string_view message);

// Posts the event; whether anyone still listens does not matter to the job.
void send_ingest_event(const Channel& channel, const Json& event);

}  // namespace brenlo
