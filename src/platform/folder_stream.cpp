#include "platform/folder_stream.h"

#include <fcntl.h>
#include <unistd.h>

namespace brenlo {

FolderStream open_folder(int parent, const char* name, int flags) {
  const int descriptor = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
  if (descriptor < 0) return nullptr;
  DIR* stream = ::fdopendir(descriptor);
  if (stream == nullptr) ::close(descriptor);
  return FolderStream(stream);
}

}  // namespace brenlo
