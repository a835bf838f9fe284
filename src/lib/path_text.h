// Paths read as text: what a path's name says, without touching the file system.
#pragma once

#include <string>
#include <string_view>

namespace brenlo {

// The extension of the path's final name, ASCII-lower-cased; empty when the name has no dot, its
// only dot leads, the name is "..", or the extension is not valid UTF-8.
std::string lowercase_extension(std::string_view path);

}  // namespace brenlo
