/*
 * Opens folders as directory streams and tells the kind of their entries, looking names up
 * relative to an open folder's descriptor. The stream owns that descriptor, so it must outlive
 * each use of what folder_descriptor returns.
 */
#include "platform/folder_stream.h"

#include <unistd.h>

namespace brenlo {

FolderStream open_folder(int parent, const char* name, LinkMode links) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == LinkMode::NoFollow ? O_NOFOLLOW : 0);
  const int descriptor = ::openat(parent, name, flags);
  if (descriptor < 0) return nullptr;
  DIR* stream = ::fdopendir(descriptor);
  // fdopendir takes the descriptor over only when it succeeds; after a failure it would leak
  // unless closed here.
  if (stream == nullptr) ::close(descriptor);
  return FolderStream(stream);
}

const dirent* next_folder_entry(const FolderStream& stream) { return ::readdir(stream.get()); }

int folder_descriptor(const FolderStream& stream) { return ::dirfd(stream.get()); }

EntryKind folder_entry_kind(int folder, const dirent& item) {
  switch (item.d_type) {
    case DT_DIR: return EntryKind::Folder;
    case DT_LNK: return EntryKind::Link;
    case DT_REG: return EntryKind::File;
    case DT_UNKNOWN: break;
    default: return EntryKind::Special;
  }
  // Reached only for DT_UNKNOWN, where the listing leaves the type open.
  const auto info = file_info_at(folder, item.d_name, LinkMode::NoFollow);
  if (!info) return EntryKind::Unreadable;
  switch (info->kind) {
    case FileKind::Folder: return EntryKind::Folder;
    case FileKind::SymbolicLink: return EntryKind::Link;
    case FileKind::Regular: return EntryKind::File;
    case FileKind::Other: return EntryKind::Special;
  }
  return EntryKind::Special;
}

}  // namespace brenlo
