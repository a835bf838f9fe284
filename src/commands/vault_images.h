// The images a note shows, read for the pages by their path inside the active repository. Only
// image files are served, only from inside the repository: a local image is read beneath the
// repository's root without following any link out of it (a link that stays inside is read like
// its target), after the path guard; a remote repository's image is asked of the service's file
// content endpoint. Either is read once, into an unnamed temporary file (platform/unnamed_file.h)
// that no other program can change: what is checked and what is served are those same bytes,
// whatever happens to the repository's file meanwhile. The copy is handed on open, so that it is
// read as it is served rather than held in memory, and error texts name the image by its path
// inside the repository only. Nothing in the repository is ever written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/app_error.h"
#include "platform/unique_fd.h"

namespace brenlo {

// The image types a note may show, lower case, without the dot.
inline constexpr std::array<std::string_view, 9> kNoteImageExtensions = {"png", "jpg",  "jpeg", "gif", "webp",
                                                                          "svg", "bmp", "ico",  "avif"};

// Whether `content_type` (lower case, without parameters) is the type of one of those images.
bool is_note_image_type(std::string_view content_type);

// The largest image served; a larger file is refused before any of it is read.
inline constexpr std::uintmax_t kMaxNoteImageBytes = std::uintmax_t(32) << 20;

struct NoteImage {
  std::string content_type;  // by the extension: image/png, image/svg+xml, ...
  UniqueFd file;             // the unnamed copy; read it at offsets (pread), its position is not kept
  std::uint64_t size = 0;    // the copy's size, at most kMaxNoteImageBytes
};

// Opens the image `relative` ("/"-separated names below the root) of the local repository whose
// root is `root`. Refused (InvalidInput), before anything is opened: a NUL character, an empty
// path, an absolute path, an empty, "." or ".." name, an extension outside kNoteImageExtensions.
// Then the path guard for Read with those extensions (a link is judged by its target), and the
// resolved file must lie inside the root (a grant outside it does not count). The read itself
// follows no link out of the root, and what it opens is a regular file (no pipe, no device). A
// folder, a missing file or an open or copy failure is an internal error; a file over
// kMaxNoteImageBytes, when opened or by the end of its copy, is LimitExceeded.
Result<NoteImage> open_local_note_image(std::string_view root, std::string_view relative);

// The image `relative` of the active repository: open_local_note_image under a local
// repository's root, or the file content that the remote service answers for that path (the same
// name and extension checks first). Without a usable repository: InvalidInput.
Result<NoteImage> open_active_note_image(std::string_view relative);

}  // namespace brenlo
