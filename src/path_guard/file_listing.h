// The guarded recursive file lister: the one way the back end enumerates a user's folder tree.
// The root must pass the path guard for ListDirectory. Names beginning with a dot are never listed
// or entered, ignored names are skipped (files and folders), links to folders are listed as files
// (and so never entered), and at most `limit` files are kept while every match is counted.
// A link whose target lies outside the root is neither listed nor counted (a link inside it is
// listed with its target's size and time), and the temporary files of saves
// ("<name>.tmp-<pid>-<n>") are never listed.
// Types come from the folder listing; only kept files cost a metadata read, and many such reads
// are shared among a few short-lived threads (the result is the same as from one).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_error.h"
#include "lib/json.h"
#include "path_guard/path_guard.h"
#include "platform/file_system.h"

namespace brenlo {

inline constexpr std::uint64_t kDefaultListLimit = 20000;

// Folder names skipped unless the caller gives its own list.
inline constexpr std::array<std::string_view, 5> kDefaultIgnoreNames = {".git", "node_modules", "target",
                                                                          "dist", ".cache"};

struct FileEntry {
  std::string name;           // the final name (invalid UTF-8 replaced by U+FFFD)
  std::string path;           // the caller's trimmed root text + "/" + relative_path
  std::string relative_path;  // below the resolved root, "/" between names
  std::uint64_t size = 0;     // 0 when the metadata cannot be read
  std::optional<std::string> modified_at;  // stored time stamp; absent when unknown or before 1970
};

struct FileListing {
  std::string root;  // the root argument, trimmed
  std::vector<FileEntry> entries;  // sorted by relative_path, byte by byte
  bool truncated = false;          // some matching file was left out because of the limit
  std::uint64_t total = 0;         // every matching file met, kept or not
};

// Whether the entries carry their size and time; callers that use only the names spare one
// metadata read per file.
enum class ListedDetails { NamesAndMetadata, NamesOnly };

// A folder a listing read, as it was just before it was read.
struct ListedFolder {
  std::string relative_path;  // below the resolved root, as the file system spells it ("." for the root)
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  FileTime changed;
};

// What a names-only listing rests on: the folders it read. Adding, removing or renaming an entry
// of a folder, or changing its permissions, moves the folder's change time, so while every folder
// keeps its identity and change time the same call lists the same names (listing_basis_holds).
// Not reusable when that cannot be relied on: the listing met a link (whose target may change
// elsewhere) or a folder it could not open, or a folder had changed so shortly before the listing
// that a later change might carry the same time.
struct ListingBasis {
  std::filesystem::path resolved_root;
  std::vector<ListedFolder> folders;
  bool reusable = false;
};

// Lists the files below `root` whose extension (text after the last dot, lower-cased) is one of
// `extensions` (lower case, no dot; an empty list lists nothing). `ignore` absent means
// kDefaultIgnoreNames; `limit` absent or 0 means kDefaultListLimit. Errors: the guard's refusal,
// or "目录不存在：<resolved root>" (invalid argument) when the root is not a folder. Unreadable
// folders, entries and metadata never fail the listing. With NamesOnly every size is 0 and every
// time absent, and `basis`, when given, receives what the listing rests on.
Result<FileListing> list_files_under(std::string_view root,
                                     const std::optional<std::vector<std::string>>& ignore,
                                     std::optional<std::uint64_t> limit, ExtensionList extensions,
                                     ListedDetails details = ListedDetails::NamesAndMetadata,
                                     ListingBasis* basis = nullptr);

// True when a names-only listing of `root` with the same arguments would give the same entries as
// the one that filled `basis`: the basis is reusable, the path guard still lets `root` be listed
// and resolves it as before, and every folder read keeps its identity and change time. Costs one
// metadata read per folder, none per file.
bool listing_basis_holds(std::string_view root, const ListingBasis& basis);

// The same for every file, whatever its extension (files without one included).
Result<FileListing> list_every_file_under(std::string_view root, const std::optional<std::vector<std::string>>& ignore,
                                          std::optional<std::uint64_t> limit);

// JSON with the keys in declaration order (modified_at null when absent).
Json to_json(const FileEntry& entry);
Json to_json(const FileListing& listing);

}  // namespace brenlo
