// Internal to the file lister: the size and modification time of listed files. Each file costs one
// metadata read, a system call of its own; for many files the reads are shared among a few
// short-lived threads, since they do not depend on each other.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "path_guard/file_listing.h"

namespace brenlo {

// The last time stamp text made, kept because files written together share their second.
struct StampMemo {
  std::uint64_t seconds = 0;
  std::string text;
};

// Sets entry.size and entry.modified_at from the metadata of `name`, relative to the open folder
// `folder`. A final link is not followed (links are read by their checked targets), so a file
// swapped for a link after the walk reports nothing of where the link leads. A file whose
// metadata cannot be read keeps size 0 and no time.
void read_file_metadata(int folder, const char* name, FileEntry& entry, StampMemo& memo);

// The same for entries[i] of every i in `indexes`, each named by its relative_path below the open
// folder `root`. Each entry is written by one thread only, so the result does not depend on which.
// `meanwhile` runs on the calling thread while the others read; it may read the entries' names and
// paths (only size and modified_at are written) but must not move the entries.
void read_files_metadata(int root, std::vector<FileEntry>& entries, std::span<const std::size_t> indexes,
                         const std::function<void()>& meanwhile);

}  // namespace brenlo
