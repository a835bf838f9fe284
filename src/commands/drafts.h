// Offline drafts: the text of a remote note whose save failed, kept on the local disk until it is
// synced or discarded. One pretty-printed JSON file per draft in the "drafts" folder of the
// application's folder, named by the draft id. A draft is keyed by project and path, so a newer
// draft of the same note replaces the older one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_error.h"
#include "lib/json.h"

namespace brenlo {

struct DraftRecord {
  std::string id;
  std::string project_id;  // as configured when saved; may be empty
  std::string path;        // the note's path in the project, as the front end gave it
  std::string content;
  std::string created_at;  // stored time stamp
  std::string service;     // base URL of the service the note came from; empty in older drafts
};

struct DraftSummary {
  std::string id;
  std::string project_id;
  std::string path;
  std::uint64_t size = 0;  // bytes of the content, which a summary never carries
  std::string created_at;
};

// The stored form (keys in declaration order) and the reply form of a summary.
Json to_json(const DraftRecord& record);
Json to_json(const DraftSummary& summary);
DraftSummary summarize_draft(const DraftRecord& record);

// FNV-1a 64 of "<project id>:<path>" in lower-case hexadecimal without leading zeros, with every
// "\" and ":" of the project id escaped by a "\" so that no two (project, path) pairs share a key.
std::string draft_id(std::string_view project_id, std::string_view path);

// The drafts folder, created when missing. Errors (internal): "获取数据目录失败：…",
// "创建草稿目录失败：…".
Result<std::filesystem::path> drafts_dir();

// "<folder>/<id>.json" for an id of 1 to 16 hexadecimal digits; else the invalid-argument error
// "草稿 ID 不合法".
Result<std::filesystem::path> draft_file_path(const std::filesystem::path& folder, std::string_view id);

// The draft stored in a file: a JSON object with the five members as strings (others ignored;
// one of the five missing, repeated or not a string makes it unreadable) or an array of exactly
// five strings in member order. Nullopt when the file is missing or unreadable in any way.
std::optional<DraftRecord> read_draft_record(const std::filesystem::path& file);

// Keeps `content` as the draft of `path` in the configured project (replacing an earlier draft of
// the same note). Errors: those of drafts_dir, "写入草稿失败：…" (internal).
Result<DraftSummary> save_offline_draft(std::string_view path, std::string_view content);

// The readable drafts, of one project when `project_id` is given (exact match), newest first.
// Error: those of drafts_dir, "读取草稿目录失败：…" (internal).
Result<std::vector<DraftSummary>> list_offline_drafts(const std::optional<std::string>& project_id);

// Deletes a draft. Errors: those of drafts_dir, "草稿 ID 不合法" (invalid argument),
// "删除草稿失败：…" (internal, a missing draft included).
Result<void> discard_offline_draft(std::string_view id);

struct DraftSyncResult {
  std::string id;
  bool synced = false;
  std::string message;  // "已同步到 <path>", or the rendered error of the failed write
};

// Writes a draft to its own service and project and, when that succeeded, deletes it unless it
// was replaced meanwhile. A draft whose service is no longer configured is not sent anywhere.
// Errors: those of drafts_dir, "草稿 ID 不合法", "草稿不存在：<id>" (invalid argument); a failed
// write is a result with `synced` false.
Result<DraftSyncResult> sync_offline_draft(std::string_view id);

// Binds the draft commands.
void bind_drafts_commands();

}  // namespace brenlo
