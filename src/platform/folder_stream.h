// Listing a folder through a descriptor: a folder opened relative to its already open parent, so
// that a walk never re-resolves a path another process may have changed meanwhile.
#pragma once

#include <dirent.h>

#include <memory>

namespace brenlo {

// Closes a folder stream (and its descriptor) when it goes out of scope.
struct FolderCloser {
  void operator()(DIR* stream) const { ::closedir(stream); }
};
using FolderStream = std::unique_ptr<DIR, FolderCloser>;

// Opens the folder `name` of the open folder `parent` (AT_FDCWD for a path) for listing, with
// the extra open `flags` (O_NOFOLLOW: not through a link); null when it cannot be opened.
FolderStream open_folder(int parent, const char* name, int flags);

}  // namespace brenlo
