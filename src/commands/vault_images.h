// The images a note shows, read for the pages by their path inside the active repository. Only
// image files are served, only from inside the repository: a local image is read beneath the
// repository's root without following any link out of it (a link that stays inside is read like
// its target), after the path guard; a remote repository's image is asked of the service's file
// content endpoint. Nothing is ever written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/app_error.h"

namespace brenlo {

// The image types a note may show, lower case, without the dot.
inline constexpr std::array<std::string_view, 9> kNoteImageExtensions = {"png", "jpg",  "jpeg", "gif", "webp",
                                                                          "svg", "bmp", "ico",  "avif"};

// The largest image served; a larger file is refused before any of it is read.
inline constexpr std::uintmax_t kMaxNoteImageBytes = std::uintmax_t(32) << 20;

struct NoteImage {
  std::string content_type;  // by the extension: image/png, image/svg+xml, ...
  std::string bytes;
};

// Reads the image `relative` ("/"-separated names below the root) of the local repository whose
// root is `root`. Refused (InvalidInput), before anything is opened: a NUL character, an empty
// path, an absolute path, an empty, "." or ".." name, an extension outside kNoteImageExtensions.
// Then the path guard for Read with those extensions (a link is judged by its target), and the
// resolved file must lie inside the root (a grant outside it does not count). The read itself
// follows no link out of the root. A folder, a missing file or a read failure is an internal
// error; a file over kMaxNoteImageBytes is LimitExceeded.
Result<NoteImage> read_local_note_image(std::string_view root, std::string_view relative);

// The image `relative` of the active repository: read_local_note_image under a local
// repository's root, or the file content that the remote service answers for that path (the same
// name and extension checks first). Without a usable repository: InvalidInput.
Result<NoteImage> read_active_note_image(std::string_view relative);

}  // namespace brenlo
