// The files of a remote project: listing (every reply form the service uses, flattened into one
// list), reading one file's text and writing one file back. Each call blocks on one request.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "lib/app_error.h"
#include "lib/json.h"
#include "path_guard/path_guard.h"

namespace brenlo {


struct RemoteFileEntry {
  std::string name;
  std::string path;           // the path to use in later requests
  std::string relative_path;  // the path shown in the repository tree
  std::uint64_t size = 0;
  std::optional<std::string> modified_at;
};

struct RemoteWriteResult {
  std::string path;
  std::uint64_t size = 0;
  std::string saved_at;
  std::optional<std::string> rev;
};

Json to_json(const RemoteFileEntry& entry);
Json to_json(const RemoteWriteResult& result);

// Appends the compact JSON text of to_json(entry), written directly.
void append_entry_json(std::string& out, const RemoteFileEntry& entry);

// Trimmed, leading "/"s removed; "pages/<folder>/rest" (any case of "pages") becomes "rest".
std::string normalize_remote_path(std::string_view text);

// One entry of an item list (a path string or an object with path/relative_path/name), or nullopt.
std::optional<RemoteFileEntry> remote_entry_from_json(const Json& item);

// The entries of a listing reply whose names have one of `extensions`, in reply order: an "lData"
// folder tree when readable, else the array under "files", "items" or "data" (the first present),
// or a bare array. Anything else, non-JSON included, is an empty list. The reply is read without
// being held as a parsed value; a member named twice counts with its last value.
std::vector<RemoteFileEntry> parse_file_listing(std::string_view text, ExtensionList extensions);

// The compact JSON text of the array of to_json objects of parse_file_listing's entries, each
// written as soon as it is read (a listing may hold a million entries; only a tree's entries are
// kept until the tree has been read).
std::string file_listing_json(std::string_view text, ExtensionList extensions);

// The file text of a content reply: the "content", "text" or "markdown" string (the first present)
// of a JSON object, else the whole reply.
std::string extract_remote_text(std::string text);

// The request path "/api/v1/projects/<project>/files<rest>".
std::string project_files_path(std::string_view project_id, std::string_view rest);

// GET /api/v1/projects/<project>/files with root (when given), recursive and maxFiles (when given).
Result<std::vector<RemoteFileEntry>> list_project_files(const AppConfig& config, std::string_view project_id,
                                                        const std::optional<std::string>& root, bool recursive,
                                                        std::optional<std::uint64_t> max_files,
                                                        ExtensionList extensions);

// list_project_files answered as file_listing_json's text.
Result<std::string> list_project_files_json(const AppConfig& config, std::string_view project_id,
                                            const std::optional<std::string>& root, bool recursive,
                                            std::optional<std::uint64_t> max_files, ExtensionList extensions);

// GET /api/v1/projects/<project>/files/content?path=…, answered as the file's text.
Result<std::string> read_remote_file(const AppConfig& config, std::string_view project_id, std::string_view path);

// PATCH /api/v1/projects/<project>/files/content with {"path", "content"}.
Result<RemoteWriteResult> write_remote_file(const AppConfig& config, std::string_view project_id,
                                            std::string_view path, std::string_view content);

}  // namespace brenlo
