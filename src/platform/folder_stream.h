// Listing a folder through a descriptor: a folder opened relative to its already open parent, so
// that a walk never re-resolves a path another process may have changed meanwhile.
#pragma once

#include <dirent.h>
#include <fcntl.h>

#include <memory>

#include "platform/file_system.h"

namespace brenlo {

// Closes a folder stream (and its descriptor) when it goes out of scope.
struct FolderCloser {
  void operator()(DIR* stream) const { ::closedir(stream); }
};
using FolderStream = std::unique_ptr<DIR, FolderCloser>;

// The parent to give open_folder (and file_info_at) for a name that is a path of its own.
inline constexpr int kWorkingFolder = AT_FDCWD;

// Opens the folder `name` of the open folder `parent` for listing; with LinkMode::NoFollow, a
// link in the folder's place is not followed. Null when it cannot be opened.
FolderStream open_folder(int parent, const char* name, LinkMode links);

// The next entry of the listing ("." and ".." included); null at its end or when the listing
// cannot be read further. The entry lives until the next call on the stream.
const dirent* next_folder_entry(const FolderStream& stream);

// The descriptor of the listed folder, owned by the stream: the parent for lookups of its entries.
int folder_descriptor(const FolderStream& stream);

// Special: a pipe, a device or a socket.
enum class EntryKind { Unreadable, Folder, Link, File, Special };

// The kind of the entry `item` of the open folder `folder`, a link not followed: from the listing,
// and from one metadata read only when the file system does not report types. Unreadable when that
// read fails (the entry went meanwhile, or cannot be looked at).
EntryKind folder_entry_kind(int folder, const dirent& item);

}  // namespace brenlo
