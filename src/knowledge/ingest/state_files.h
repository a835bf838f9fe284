// The ingest job's state files inside the wiki folder, written pretty (two-space indentation):
//   wiki/_meta/manifest.json {"pages": [ManifestEntry...]}
//   wiki/.state/cache.json   {"entries": {source path: content hash}}
//   wiki/.state/queue.json   {"jobs": [JobSnapshot...]}, newest started_at first
//
// A missing file, one that is not UTF-8 text and one whose content is damaged (not JSON, a record
// refused, a key repeated inside a record; in the cache map a repeated source keeps its last
// hash) all read as the empty record. A file that exists but cannot be read is an error instead,
// so that no caller rewrites it from an empty record and drops what it held.
// Writers go through write_file_atomic with the wiki folder as base and return its errors.
#pragma once

#include <filesystem>
#include <vector>

#include "knowledge/ingest/state_records.h"
#include "knowledge/store/knowledge_layout.h"
#include "lib/app_error.h"

namespace brenlo {

// Read errors are internal: "读取状态文件失败：<path>: <system error>".
Result<Manifest> read_ingest_manifest(const std::filesystem::path& path);
Result<CacheState> read_ingest_cache(const std::filesystem::path& path);
Result<std::vector<JobSnapshot>> read_ingest_queue(const std::filesystem::path& path);

Result<void> write_ingest_manifest(const KnowledgeLayout& layout, const std::vector<ManifestEntry>& pages);
Result<void> write_ingest_cache(const KnowledgeLayout& layout, const CacheState& cache);
// Writes every job given, sorted by started_at descending (byte order of the stamps, which is
// newest first); jobs with equal stamps keep no particular order.
Result<void> write_ingest_queue(const KnowledgeLayout& layout, std::vector<JobSnapshot> jobs);

}  // namespace brenlo
