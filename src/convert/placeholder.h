// Placeholders for the formats whose content is not read: images, media and iWork documents. The
// text names the file (and its size or extension) in the requested language. Parser "placeholder".
#pragma once

#include <string>
#include <string_view>

#include "convert/convert.h"

namespace brenlo {

enum class PlaceholderKind { Image, Media, IWork };

// Never fails: a file whose size cannot be read counts as empty.
ConvertedDocument placeholder_document(const SourceFile& source, std::string_view extension,
                                       PlaceholderKind kind, bool english);

}  // namespace brenlo
