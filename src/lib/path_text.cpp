/*
 * Narrows views of the path down to its extension and copies only the lower-cased result.
 */
#include "lib/path_text.h"

#include "lib/text.h"

namespace brenlo {

std::string lowercase_extension(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return {};
  const std::size_t dot = name.rfind('.');
  // A leading dot starts no extension: ".bashrc" gives nothing, while "a.tar.GZ" gives "gz".
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view extension = name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return {};
  return ascii_lower(extension);
}

}  // namespace brenlo
