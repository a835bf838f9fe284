#include "platform/folder_stream.h"

#include <unistd.h>

namespace brenlo {

FolderStream open_folder(int parent, const char* name, LinkMode links) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == LinkMode::NoFollow ? O_NOFOLLOW : 0);
  const int descriptor = ::openat(parent, name, flags);
  if (descriptor < 0) return nullptr;
  DIR* stream = ::fdopendir(descriptor);
  if (stream == nullptr) ::close(descriptor);
  return FolderStream(stream);
}

const dirent* next_folder_entry(const FolderStream& stream) { return ::readdir(stream.get()); }

int folder_descriptor(const FolderStream& stream) { return ::dirfd(stream.get()); }

}  // namespace brenlo
