// The file a conversion reads, and the path it is known by. A conversion started from a path
// reads that path. One started from a descriptor (the parse commands open their source beneath
// the repository root without following links) reads "/proc/<pid>/fd/<n>", which names the opened
// file itself, in a worker process too, however the folder tree changes meanwhile; the libraries
// that want a path are handed that. Messages and titles always show `path`.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>

namespace brenlo {

struct SourceFile {
  // A file read through its own path.
  SourceFile(std::string known_path) : path(known_path), read_path(std::move(known_path)) {}  // NOLINT
  // A file read through the descriptor `fd` of this process, which must stay open meanwhile. By
  // the process id rather than "self": a worker process started for the conversion reads the
  // same descriptor of its parent.
  SourceFile(std::string known_path, int fd)
      : path(std::move(known_path)),
        read_path("/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd)),
        through_descriptor(true) {}

  std::string path;       // shown in messages and titles
  std::string read_path;  // what is opened to read the file
  bool through_descriptor = false;
};

}  // namespace brenlo
