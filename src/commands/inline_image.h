// Pictures written into a note itself, as a data: address ("data:image/png;base64,...."): the
// engine decodes them like any image file, so they are handed to it the way the image route hands
// a repository's images (note_image_route.h): decoded once into an unnamed file, checked, and
// served from that file.
#pragma once

#include <string_view>

#include "commands/vault_images.h"

namespace brenlo {

// The picture of the data: address `address`, as written (its scheme in any case, its type and
// parameters, ";base64" or not, then the payload, percent-escapes decoded first), in an unnamed
// file with the content type the address declares. Refused (InvalidInput): anything but a data:
// address, a type outside the note image types (is_note_image_type), a base64 payload that does
// not decode. Over kMaxNoteImageBytes decoded: LimitExceeded.
Result<NoteImage> open_inline_image(std::string_view address);

}  // namespace brenlo
