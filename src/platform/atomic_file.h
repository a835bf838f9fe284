// Safe writes: the content goes to a temporary file in the target's folder, is flushed to disk and
// renamed over the target, so a reader sees the old file or the new one, never a torn one, and a
// failed write leaves the old file as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace brenlo {

// Replaces (or creates) `target` with `content`. The folder must exist. New files get mode 0666
// less the umask; an existing regular file keeps its mode.
std::error_code write_file_atomically(const std::filesystem::path& target, std::string_view content);

// The functions below with "_at" act on names in open folders (AT_FDCWD: the working folder, where
// a name may be a path): the temporary file is made in the same folder, so a folder opened beneath
// a root (beneath.h) keeps every step of the write inside it.
std::error_code write_file_atomically_at(int folder, const char* name, std::string_view content);

// The same, asking `may_replace` once the new content is on disk beside the target, as the very
// last step before the rename; when it answers false nothing is replaced, the temporary file is
// removed and the answer is std::errc::operation_canceled. Linux has no rename that compares
// first: whatever `may_replace` looked at can still change between its answer and the rename,
// so it is asked as late as the write allows, which keeps that gap to one system call.
std::error_code write_file_atomically_at(int folder, const char* name, std::string_view content,
                                         const std::function<bool()>& may_replace);

// Creates `target` with `content` only if nothing exists there yet (no replacement, ever):
// std::errc::file_exists when the name is taken.
std::error_code create_file_exclusively(const std::filesystem::path& target, std::string_view content);
std::error_code create_file_exclusively_at(int folder, const char* name, std::string_view content);

// Renames without replacing: std::errc::file_exists when `to` exists.
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
std::error_code rename_no_replace_at(int from_folder, const char* from, int to_folder, const char* to);

// The writes above go through a temporary file named "<target name>.tmp-<pid>-<n>" beside the
// target. For such a name, the id of the process that made it; nullopt for any other name.
std::optional<int> temporary_file_pid(std::string_view name);

// Deletes the temporary files that writes of processes no longer running left below `folder`
// (a write killed between its temporary file and the rename). Links are not followed, the
// version-control folder ".git" is not entered, and files of running processes are kept. Failures
// are ignored: what cannot be deleted now is tried at the next sweep.
void sweep_stale_temporary_files(const std::filesystem::path& folder);

// Reads a whole file of at most `max_bytes`; std::errc::file_too_large beyond it.
std::error_code read_file(const std::filesystem::path& path, std::string& out,
                          std::uintmax_t max_bytes = std::uintmax_t(1) << 32);

// The same for a file already open for reading (the descriptor stays open). A file over
// `max_bytes` is refused by its size before anything is read.
std::error_code read_open_file(int fd, std::string& out, std::uintmax_t max_bytes);

}  // namespace brenlo
