// The records of the ingest job's three state files and their JSON forms: the page manifest, the
// source cache (source path -> content hash) and the job snapshots of the queue. Snapshots are
// also what the ingest commands answer, with the same keys in the same order.
//
// Reading is strict per record: a missing required key, a value of the wrong type, an unknown
// status name or a record that is not an object is refused. A record may also stand as an array
// of its values in key order, trailing defaulted values left off; writing never produces that.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.h"

namespace brenlo {

enum class JobStatus : std::uint8_t { Running = 0, Done = 1, Cancelled = 2, Failed = 3, Interrupted = 4 };

// "running", "done", "cancelled", "failed", "interrupted"; nullopt for any other text.
std::string_view job_status_name(JobStatus status);
std::optional<JobStatus> job_status_from_name(std::string_view name);

struct JobSnapshot {
  std::string id;          // "ingest-" + start time in Unix milliseconds
  std::string current;     // the source in hand, empty when none
  std::string message;     // last human-readable status text
  std::string started_at;  // time stamps in the stored form ("2026-01-31 08:05:09 UTC")
  std::string updated_at;
  std::uint64_t total = 0;
  std::uint64_t done = 0;
  std::uint64_t skipped = 0;
  std::uint64_t prompt_tokens = 0;  // these four read as 0 when missing
  std::uint64_t completion_tokens = 0;
  std::uint64_t estimated_calls = 0;
  std::uint64_t failed = 0;
  JobStatus status = JobStatus::Running;

  bool operator==(const JobSnapshot&) const = default;
};

struct ManifestEntry {
  std::string title;
  std::string page_type;      // the page folder's name
  std::string relative_path;  // from the repository root, "/" between names: "wiki/concepts/x.md"
  std::string summary;
  std::vector<std::string> topics;  // read as empty when missing
  std::vector<std::string> links;   // read as empty when missing
  std::string content_hash;
  std::string updated_at;

  bool operator==(const ManifestEntry&) const = default;
};

struct Manifest {
  std::vector<ManifestEntry> pages;  // kept by the ingest job in byte order of relative_path
};

struct CacheState {
  std::map<std::string, std::string> entries;  // source path -> content hash, in byte order
};

// JSON objects, keys in the stored order: id, status, total, done, skipped, current, message,
// started_at, updated_at, prompt_tokens, completion_tokens, estimated_calls, failed.
Json to_json(const JobSnapshot& job);
// title, page_type, relative_path, summary, topics, links, content_hash, updated_at.
Json to_json(const ManifestEntry& entry);

// The records read back; nullopt when the value does not hold one (see above).
std::optional<JobSnapshot> job_snapshot_from_json(const Json& value);
std::optional<ManifestEntry> manifest_entry_from_json(const Json& value);
// The whole files' records: {"pages": [...]}, {"entries": {...}}, {"jobs": [...]}, each key
// defaulting to empty. A refused page entry is left out and the others kept; a refused cache
// entry or job refuses the whole record.
std::optional<Manifest> manifest_from_json(const Json& value);
std::optional<CacheState> cache_state_from_json(const Json& value);
std::optional<std::vector<JobSnapshot>> job_queue_from_json(const Json& value);

}  // namespace brenlo
