// The file-system calls the back end makes, behind one door: metadata, folders, removal, opening,
// reading and writing descriptors. Errors are the system's (std::generic_category); an
// interrupted call is retried, never reported.
//
// Whole-file reads, atomic writes and reads that follow no link live beside this in
// atomic_file.h and no_follow_read.h; folder listings in folder_stream.h.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "platform/unique_fd.h"

namespace brenlo {

enum class FileKind { Regular, Folder, SymbolicLink, Other };

// A file time as the system keeps it: seconds since 1970 (negative before it) and nanoseconds.
struct FileTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

struct FileInfo {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
  unsigned permissions = 0;  // the mode's low twelve bits
  FileTime modified;         // content last written
  FileTime changed;          // content or metadata last changed (a rename over it included)
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileInfo&) const = default;
};

// Whether a final symbolic link is followed to what it names, or looked at itself.
enum class LinkMode { Follow, NoFollow };

// The metadata of `path`; with LinkMode::NoFollow, of a final link itself.
std::expected<FileInfo, std::error_code> file_info(const std::filesystem::path& path,
                                                   LinkMode links = LinkMode::Follow);

// The metadata of `name`, relative to the open folder `folder` (AT_FDCWD: the working folder).
std::expected<FileInfo, std::error_code> file_info_at(int folder, const char* name, LinkMode links);

// The metadata of an open file.
std::expected<FileInfo, std::error_code> open_file_info(int fd);

// Whether this process may write the very file or folder the descriptor `fd` refers to (any
// kind of descriptor, O_PATH included): the system allows it (permission bits, access-control
// list, a read-only mount) and the mode grants writing to someone. The second half holds for the
// superuser too, whom the system lets write anything: a file without any write bit was made
// read-only on purpose.
bool descriptor_allows_writing(int fd);

// True when `path` leads to a regular file (symbolic links followed); false when its metadata
// cannot be read.
bool names_regular_file(const std::filesystem::path& path);

// True when `path` leads to a regular file this process may execute.
bool is_executable_file(const std::filesystem::path& path);

// Creates the folder `path` (its parent must exist) with `mode` less the umask;
// std::errc::file_exists when the name is taken, by a folder or anything else.
std::error_code create_folder(const std::filesystem::path& path, unsigned mode);

// The same for the entry `name` of the open folder `folder`.
std::error_code create_folder_at(int folder, const char* name, unsigned mode);

// Removes the file (or link) `path`, never a folder.
std::error_code remove_file(const std::filesystem::path& path);

// The same for the entry `name` of the open folder `folder`: a link there is removed itself.
std::error_code remove_file_at(int folder, const char* name);

// Opens a file for reading, the descriptor closed on exec.
std::expected<UniqueFd, std::error_code> open_for_reading(const std::filesystem::path& path);

// A descriptor of the folder `path` that serves only as a starting point of relative lookups
// (file_info_at); it reads nothing and needs no read permission.
std::expected<UniqueFd, std::error_code> open_folder_handle(const std::filesystem::path& path);

// A new descriptor of the open folder `folder`, for a thread that needs one of its own.
std::expected<UniqueFd, std::error_code> reopen_folder(int folder);

// Reads what comes next from `fd` into `buffer`: the number of bytes read, 0 at the end.
std::expected<std::size_t, std::error_code> read_some(int fd, std::span<char> buffer);

// Reads from `fd` at `offset` without moving its position: the number of bytes read, 0 at the end.
std::expected<std::size_t, std::error_code> read_some_at(int fd, std::span<std::uint8_t> buffer,
                                                         std::uint64_t offset);

// Writes all of `bytes` to `fd`, however many writes it takes.
std::error_code write_all(int fd, std::string_view bytes);

// How many reads of file content this process has made through this layer (read_some and every
// whole-file read): what shows that a piece of code reads no file. Thread-safe.
std::uint64_t file_reads_so_far();

// The error of the system call that failed last on this thread (errno).
std::error_code last_system_error();

}  // namespace brenlo
