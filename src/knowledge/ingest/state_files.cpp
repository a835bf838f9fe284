/*
 * Reads and writes the three state files through one shared path each way. A read goes from file
 * text to parsed JSON to record, and trouble with the content at any step ends in an empty record,
 * while a failing read is passed up as an error. A write wraps the records in an object with a
 * single top-level key and replaces the file atomically.
 */
#include "knowledge/ingest/state_files.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "knowledge/store/knowledge_write.h"
#include "lib/text.h"
#include "platform/atomic_file.h"

namespace brenlo {
namespace {

// The file's text; nullopt for a missing file or one that is not UTF-8 (both read as empty).
Result<std::optional<std::string>> read_state_text(const std::filesystem::path& path) {
  std::string text;
  if (const std::error_code error = read_file(path, text)) {
    if (error == std::errc::no_such_file_or_directory) return std::nullopt;
    return fail(internal_error("读取状态文件失败：" + path.string() + ": " + error.message()));
  }
  // Checked before parsing, so the parser is only given valid UTF-8.
  if (!is_valid_utf8(text)) return std::nullopt;
  return std::optional<std::string>(std::move(text));
}

// The cache's map is the one object whose keys may repeat (the last value is kept); its keys stand
// at nesting level 2, in the object form as in the array form. Every record refuses repeats.
std::optional<Json> parse_cache_json(std::string_view text) {
  // In {"entries": {"a.md": "h1"}} the key "entries" is at level 1 and "a.md" at level 2. In the
  // array form [{"a.md": "h1"}] the array takes level 1, so "a.md" is at level 2 again and one
  // constant serves both.
  constexpr int kMapKeyLevel = 2;
  return parse_json_refusing_repeated_keys(text, kMapKeyLevel);
}

std::optional<Json> parse_record_json(std::string_view text) { return parse_json_refusing_repeated_keys(text); }

template <typename Record, typename Parse, typename FromJson>
Result<Record> read_state_file(const std::filesystem::path& path, Parse parse, FromJson from_json) {
  const auto text = read_state_text(path);
  // The text has two layers: the outer Result carries a read error, and the inner optional says
  // whether there is anything to parse.
  if (!text) return fail(text.error());
  if (!*text) return Record{};
  const std::optional<Json> parsed = parse(**text);
  if (!parsed) return Record{};
  // How much one bad item costs depends on from_json: a damaged page is already left out of the
  // manifest, while one refused job empties the whole queue.
  return from_json(*parsed).value_or(Record{});
}

Result<void> write_state_file(const KnowledgeLayout& layout, const std::filesystem::path& path, const Json& record) {
  return write_file_atomic(layout.wiki, path, dump_pretty(record));
}

}  // namespace

Result<Manifest> read_ingest_manifest(const std::filesystem::path& path) {
  return read_state_file<Manifest>(path, parse_record_json, manifest_from_json);
}

Result<CacheState> read_ingest_cache(const std::filesystem::path& path) {
  return read_state_file<CacheState>(path, parse_cache_json, cache_state_from_json);
}

Result<std::vector<JobSnapshot>> read_ingest_queue(const std::filesystem::path& path) {
  return read_state_file<std::vector<JobSnapshot>>(path, parse_record_json, job_queue_from_json);
}

// Pages are written in the order given; unlike the queue, nothing is sorted here, so the caller
// decides the order.
Result<void> write_ingest_manifest(const KnowledgeLayout& layout, const std::vector<ManifestEntry>& pages) {
  Json list = Json::array();
  for (const ManifestEntry& entry : pages) list.push_back(to_json(entry));
  return write_state_file(layout, layout.manifest_json, Json{{"pages", std::move(list)}});
}

Result<void> write_ingest_cache(const KnowledgeLayout& layout, const CacheState& cache) {
  Json entries = Json::object();
  for (const auto& [source, hash] : cache.entries) entries[source] = hash;  // std::map: byte order
  return write_state_file(layout, layout.cache_json, Json{{"entries", std::move(entries)}});
}

// The jobs are taken by value because the sort reorders them. The stamps have fixed-width fields
// from year down to second, so "2026-01-31 08:05:09 UTC" compares greater than "2026-01-30
// 23:59:59 UTC" as plain text. The comparison must stay a strict ">", since std::sort requires
// equal stamps to compare false both ways.
Result<void> write_ingest_queue(const KnowledgeLayout& layout, std::vector<JobSnapshot> jobs) {
  std::sort(jobs.begin(), jobs.end(),
            [](const JobSnapshot& a, const JobSnapshot& b) { return a.started_at > b.started_at; });
  Json list = Json::array();
  for (const JobSnapshot& job : jobs) list.push_back(to_json(job));
  return write_state_file(layout, layout.queue_json, Json{{"jobs", std::move(list)}});
}

}  // namespace brenlo
