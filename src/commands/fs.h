// The document commands on the files of a local repository: read, write, create a note or mind
// map, create a folder, rename, delete, and write a PNG. Each checks every path with the path guard
// before it touches the disk and applies the name rules of fs_names.h to every typed name.
//
// Nothing the user has is ever lost or replaced: writes go to a temporary file renamed over the
// target, creating never replaces an existing entry and renaming never replaces its target (both
// are refused atomically by the file system, not by an earlier existence test). A save replaces
// neither a file without write permission nor, when it names the version it read, a change
// another program made since (write_document).
//
// Every operation acts beneath the root the guard passed its path by (a repository root or a
// granted folder), resolving without following any link: a folder or file swapped for a link
// after the check makes the operation fail, never reach outside the root.
//
// Replies echo paths in the caller's form (the trimmed argument joined with new names, "/" between
// names); error messages show the path as the guard resolved it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/fs_names.h"
#include "convert/read_text.h"
#include "lib/app_error.h"
#include "lib/json.h"
#include "path_guard/path_guard.h"
#include "platform/file_system.h"

namespace brenlo {

// The bound of a note read or written whole (and sent whole to the window): 64 MiB.
inline constexpr std::uint64_t kMaxDocumentBytes = kMaxTextSourceBytes;

struct DocumentContent {
  std::string path;
  std::string name;
  std::string content;
  std::uint64_t size = 0;  // bytes of content
  std::optional<std::string> modified_at;
  std::string version;    // document_version_of(content), handed back by a save that must not
                          // replace a change it has not seen
  bool writable = true;   // whether a save may replace the file: its own write permission and
                          // its folder's (the temporary file of a save is made there)
};

struct SavedDocument {
  std::string path;
  std::string name;
  std::uint64_t size = 0;  // bytes written
  std::string saved_at;
  std::string version;  // of the bytes written
};

struct CreatedDirectory {
  std::string path;
  std::string name;
};

struct RenamedPath {
  std::string path;
  std::string name;
  bool is_dir = false;
};

// JSON with the keys in declaration order (modified_at null when absent).
Json to_json(const DocumentContent& document);
Json to_json(const SavedDocument& saved);
Json to_json(const CreatedDirectory& created);
Json to_json(const RenamedPath& renamed);

// The guard with kDocumentExtensions, then an existing regular file, else "文件不存在：<resolved>".
Result<std::filesystem::path> guard_document_path(std::string_view path, PathAccess kind);

// The guard for Write, then an existing folder, else "目录不存在：<resolved>".
Result<std::filesystem::path> require_existing_directory(std::string_view dir);

// The final name of a path (invalid UTF-8 replaced by U+FFFD); "无法从路径中解析文件名：<path>"
// when it has none.
Result<std::string> file_name_of(const std::filesystem::path& path);

// The last-write time in a file's metadata, in the stored form; nullopt when the metadata could
// not be read or the time is before 1970.
std::optional<std::string> file_modified_at(const std::expected<FileInfo, std::error_code>& info);

// The UTF-8 text of a note or mind map, byte-order mark included when there is one. The file is
// read beneath the root the guard passed it by, without following any link; one over
// kMaxDocumentBytes is refused by its size (LimitExceeded) before any of it is read.
Result<DocumentContent> read_document(std::string_view path);

// Replaces (or creates) a note or mind map in an existing folder. Refused before any byte is
// written, the file left as it is:
// - content longer than read_document takes ("文件超过 64 MB 上限，无法保存：<resolved>",
//   LimitExceeded): what is saved can always be opened again;
// - an existing file this process may not write, by the file's own permission
//   ("文件为只读，无法保存：<resolved>"): the rename of the atomic write would replace it anyway;
// - with `expected_version` (the version read_document gave), a file whose bytes are no longer
//   those of that version ("<kDocumentChangedMessage><resolved>"): another program changed it and
//   the save would lose that change. A file that is gone is written again.
// The version is compared twice: before the temporary file is written, and once the new bytes
// are on disk, immediately before the rename, on the file the name then leads to. A change made
// after that last comparison and before the rename (one system call) is still replaced: Linux
// renames without comparing, and other programs do not honour advisory locks. A change written
// in place while the last comparison reads the file may or may not be seen.
// A malformed version is refused as invalid input.
Result<SavedDocument> write_document(std::string_view path, std::string_view content,
                                     std::optional<std::string_view> expected_version = std::nullopt);

// The start of the message of a save refused because the file changed since it was read.
inline constexpr std::string_view kDocumentChangedMessage = "文件已被其他程序修改，未保存：";

// Creates a new document below `dir`. `name` may hold sub-folders ("a/b/note"), which are created
// when missing; the file itself must not exist yet ("已存在同名文件：<resolved>").
Result<DocumentContent> create_document(std::string_view dir, std::string_view name, DocumentKind kind,
                                        std::string_view content);

// Creates one folder in an existing folder; "已存在同名文件或目录：<resolved>" when the name is taken.
Result<CreatedDirectory> create_directory(std::string_view dir, std::string_view name);

// Renames a file or folder within its folder. A file keeps a document extension of `kind`; an
// existing target is refused ("已存在同名文件：<resolved>") unless it is the source itself.
Result<RenamedPath> rename_path(std::string_view path, std::string_view new_name, DocumentKind kind);

// Deletes one note or mind map (never a folder); answers the trimmed path.
Result<std::string> delete_document(std::string_view path);

// Replaces (or creates) a .png file with the given bytes.
Result<SavedDocument> write_binary_file(std::string_view path, std::span<const std::uint8_t> bytes);

// Binds the seven document commands.
void bind_fs_commands();

}  // namespace brenlo
