// The answers of the image routes, "/dataapi/image/<path inside the active repository>" and
// "/dataapi/inline-image/<a data: address>", from which notes show their images: in the main
// window's views and in the note viewer windows, no other window. An image is read once into a
// copy of its own, checked against what it may cost the engine (image_bounds.h) and handed on
// open, to be read as the page takes it: the engine gets the very bytes that were checked, and
// however many images a page asks for, the program holds no image whole. At most kMaxImageChecks
// are opened and checked at once (the others wait in line, holding no thread). Error texts name
// an image by its repository path only.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/vault_images.h"

namespace brenlo {

inline constexpr std::size_t kMaxImageChecks = 4;

// The status of an image the route will not hand to the engine; the body is its refusal_code.
inline constexpr int kImageRefusedStatus = 422;

struct NoteImageAnswer {
  int status = 200;               // 200, kImageRefusedStatus, or 404 for an image that cannot be served
  std::string text;               // without an image: the refusal's code, or why it cannot be served
  std::optional<NoteImage> image;  // with status 200
};

// The windows that may ask for images, as window patterns: the main window and the viewer windows
// (the patterns their capabilities name).
inline constexpr std::array<std::string_view, 2> kNoteImageWindows = {"main", "mdview-*"};

// Answers the image `relative` of the active repository through `answer`, later, from a thread
// of the blocking pool.
void answer_note_image(std::string relative, std::function<void(NoteImageAnswer)> answer);

// Answers the picture of the data: address `address` (inline_image.h) the same way: decoded,
// checked, and served from what was checked.
void answer_inline_image(std::string address, std::function<void(NoteImageAnswer)> answer);

}  // namespace brenlo
