/*
 * Converts the state records to JSON and back. Reading first brings a record into object form,
 * then passes it through a field reader that takes each key with a matching value reader and
 * remembers failure; the error is looked at once at the end, so a half-filled record is never
 * returned. The whole-file readers reuse the single-record readers for their list items. The key
 * tables give array-form values their meaning, so their order is part of the stored format.
 */
#include "knowledge/ingest/state_records.h"

#include <array>
#include <span>

#include "config/json_fields.h"

namespace brenlo {
namespace {

// Indexed by the numeric value of JobStatus, in both directions, so the order must match the enum:
// position 4 is "interrupted" because Interrupted is 4.
constexpr std::array<std::string_view, 5> kStatusNames = {"running", "done", "cancelled", "failed", "interrupted"};

// The position of a key decides which value it gets in the array form, so moving a key would make
// stored arrays read wrongly. The four optional keys stand last, which lets an array of only the
// first nine values still read as a job.
constexpr std::array<std::string_view, 13> kJobKeys = {
    "id",      "status",     "total",      "done",          "skipped",           "current",
    "message", "started_at", "updated_at", "prompt_tokens", "completion_tokens", "estimated_calls",
    "failed"};
// The optional "topics" and "links" stand before two required keys, so an array cannot leave them
// off: anything shorter than eight values lacks "updated_at" and is refused.
constexpr std::array<std::string_view, 8> kEntryKeys = {"title",  "page_type", "relative_path", "summary",
                                                        "topics", "links",     "content_hash",  "updated_at"};
constexpr std::array<std::string_view, 1> kManifestKeys = {"pages"};
constexpr std::array<std::string_view, 1> kCacheKeys = {"entries"};
constexpr std::array<std::string_view, 1> kQueueKeys = {"jobs"};

// A record stored as an array of its values in key order reads like the object it stands for,
// built in `storage`; missing trailing values are then missing keys. Anything else is handed on
// as it is, so that the field reader refuses it (an array with more values than keys included).
const Json& as_record_object(const Json& value, std::span<const std::string_view> keys, Json& storage) {
  // With the single key "entries", [{"a.md": "h1"}] becomes {"entries": {"a.md": "h1"}}, and an
  // empty array becomes an empty object whose fields take their defaults. An array of two values
  // is returned unchanged and then refused.
  if (!value.is_array() || value.size() > keys.size()) return value;
  storage = Json::object();
  for (std::size_t at = 0; at < value.size(); ++at) storage[std::string(keys[at])] = value[at];
  // The result refers either to the value passed in or to the caller's storage, so both must
  // outlive its use.
  return storage;
}

// A value that is not a string and a string that is no known status give different errors, but
// either one refuses the job.
JsonRead<JobStatus> read_job_status(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_json_type(value, "a job status"));
  if (const auto status = job_status_from_name(value.get_ref<const std::string&>())) return *status;
  return std::unexpected(invalid_json_value(value, "a job status"));
}

// All or nothing: the first item its reader refuses ends the reading, and the records gathered so
// far are dropped.
template <typename T>
JsonRead<std::vector<T>> read_record_list(const Json& value, std::optional<T> (*read)(const Json&)) {
  if (!value.is_array()) return std::unexpected(invalid_json_type(value, "a sequence"));
  std::vector<T> records;
  for (const Json& item : value) {
    std::optional<T> record = read(item);
    if (!record) return std::unexpected(std::string("invalid record"));
    records.push_back(std::move(*record));
  }
  return records;
}

// The manifest's pages, where one damaged entry is left out rather than costing every other page
// its place in the manifest and the index.
JsonRead<std::vector<ManifestEntry>> read_manifest_pages(const Json& value) {
  // Leniency covers the entries only; a "pages" value that is not an array still refuses the
  // manifest.
  if (!value.is_array()) return std::unexpected(invalid_json_type(value, "a sequence"));
  std::vector<ManifestEntry> pages;
  for (const Json& item : value) {
    if (std::optional<ManifestEntry> entry = manifest_entry_from_json(item)) pages.push_back(std::move(*entry));
  }
  return pages;
}

// One value that is not a string refuses the whole map, so a cache is never taken over in part.
JsonRead<std::map<std::string, std::string>> read_string_map(const Json& value) {
  if (!value.is_object()) return std::unexpected(invalid_json_type(value, "a map"));
  std::map<std::string, std::string> map;
  for (const auto& [key, text] : value.items()) {
    if (!text.is_string()) return std::unexpected(invalid_json_type(text, "a string"));
    map[key] = text.get<std::string>();
  }
  return map;
}

}  // namespace

// The status must be one of the five enumerators, as its number is used directly as the index.
std::string_view job_status_name(JobStatus status) { return kStatusNames[static_cast<std::size_t>(status)]; }

// The match is exact, case included. "failed" is found at position 3, which casts back to
// JobStatus::Failed.
std::optional<JobStatus> job_status_from_name(std::string_view name) {
  for (std::size_t at = 0; at < kStatusNames.size(); ++at) {
    if (kStatusNames[at] == name) return static_cast<JobStatus>(at);
  }
  return std::nullopt;
}

// The keys must stay the same as those in kJobKeys and in the reader below; a required key renamed
// only here would make every newly written job unreadable.
Json to_json(const JobSnapshot& job) {
  return Json{{"id", job.id},
              {"status", job_status_name(job.status)},
              {"total", job.total},
              {"done", job.done},
              {"skipped", job.skipped},
              {"current", job.current},
              {"message", job.message},
              {"started_at", job.started_at},
              {"updated_at", job.updated_at},
              {"prompt_tokens", job.prompt_tokens},
              {"completion_tokens", job.completion_tokens},
              {"estimated_calls", job.estimated_calls},
              {"failed", job.failed}};
}

Json to_json(const ManifestEntry& entry) {
  return Json{{"title", entry.title},
              {"page_type", entry.page_type},
              {"relative_path", entry.relative_path},
              {"summary", entry.summary},
              {"topics", entry.topics},
              {"links", entry.links},
              {"content_hash", entry.content_hash},
              {"updated_at", entry.updated_at}};
}

std::optional<JobSnapshot> job_snapshot_from_json(const Json& value) {
  // Declared before the field reader so that it outlives it, since the reader may be working on
  // the object built in here.
  Json storage;
  JsonFields fields(as_record_object(value, kJobKeys, storage), "struct JobSnapshot");
  JobSnapshot job;
  fields.required("id", read_json_string, job.id);
  fields.required("status", read_job_status, job.status);
  fields.required("total", read_json_u64, job.total);
  fields.required("done", read_json_u64, job.done);
  fields.required("skipped", read_json_u64, job.skipped);
  fields.required("current", read_json_string, job.current);
  fields.required("message", read_json_string, job.message);
  fields.required("started_at", read_json_string, job.started_at);
  fields.required("updated_at", read_json_string, job.updated_at);
  // These counters may be missing, in which case the job keeps the zeros it was created with. A
  // value that is present must still be a valid unsigned number.
  fields.optional("prompt_tokens", read_json_u64, job.prompt_tokens);
  fields.optional("completion_tokens", read_json_u64, job.completion_tokens);
  fields.optional("estimated_calls", read_json_u64, job.estimated_calls);
  fields.optional("failed", read_json_u64, job.failed);
  if (fields.error()) return std::nullopt;
  return job;
}

std::optional<ManifestEntry> manifest_entry_from_json(const Json& value) {
  Json storage;
  JsonFields fields(as_record_object(value, kEntryKeys, storage), "struct ManifestEntry");
  ManifestEntry entry;
  fields.required("title", read_json_string, entry.title);
  fields.required("page_type", read_json_string, entry.page_type);
  fields.required("relative_path", read_json_string, entry.relative_path);
  fields.required("summary", read_json_string, entry.summary);
  // Entries without these two lists remain readable and keep them empty; the other six keys must
  // be present.
  fields.optional("topics", read_json_string_list, entry.topics);
  fields.optional("links", read_json_string_list, entry.links);
  fields.required("content_hash", read_json_string, entry.content_hash);
  fields.required("updated_at", read_json_string, entry.updated_at);
  if (fields.error()) return std::nullopt;
  return entry;
}

std::optional<Manifest> manifest_from_json(const Json& value) {
  Json storage;
  JsonFields fields(as_record_object(value, kManifestKeys, storage), "struct Manifest");
  Manifest manifest;
  // A manifest object without "pages" is a valid empty one, which differs from a refused manifest:
  // that returns nullopt and leaves the choice to the caller.
  fields.optional("pages", read_manifest_pages, manifest.pages);
  if (fields.error()) return std::nullopt;
  return manifest;
}

std::optional<CacheState> cache_state_from_json(const Json& value) {
  Json storage;
  JsonFields fields(as_record_object(value, kCacheKeys, storage), "struct CacheState");
  CacheState cache;
  // A missing "entries" gives an empty cache. The reader's map has no repeated keys to resolve, as
  // these are settled when the text is parsed.
  fields.optional("entries", read_string_map, cache.entries);
  if (fields.error()) return std::nullopt;
  return cache;
}

std::optional<std::vector<JobSnapshot>> job_queue_from_json(const Json& value) {
  Json storage;
  JsonFields fields(as_record_object(value, kQueueKeys, storage), "struct QueueFile");
  std::vector<JobSnapshot> jobs;
  fields.optional(
      "jobs", [](const Json& list) { return read_record_list(list, job_snapshot_from_json); }, jobs);
  if (fields.error()) return std::nullopt;
  return jobs;
}

}  // namespace brenlo
