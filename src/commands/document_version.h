// What the documents page remembers of a note it read, so that a save can tell whether another
// program (a sync tool, git, a second editor or window) changed the file since, and the check a
// save makes of the file it is about to replace.
//
// A version is the byte length and the SHA-256 of the bytes, as one text "<size>:<sha256 hex>".
// The modification time is not part of it: a time alone may stay the same across a rewrite
// within one tick of the file system's clock, and a change of the time alone (a touch, a copy
// that kept the bytes) changed nothing a save could lose. The page keeps the time for display.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace brenlo {

struct DocumentVersion {
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hex
};

// The version of these bytes, as its text.
std::string document_version_of(std::string_view bytes);

// The version a text names; nullopt when it is not "<decimal size>:<64 lower-case hex digits>".
std::optional<DocumentVersion> parse_document_version(std::string_view text);

// What a save finds at the name it is about to replace.
enum class SaveTarget {
  Replaceable,  // nothing there, something other than a regular file, or a file the save may replace
  ReadOnly,     // a regular file this process may not write (its own permission)
  Changed,      // a regular file whose bytes are not those of the expected version
};

// Looks at the entry `name` of `folder` as it stands now, without following a link: its write
// permission, then, when `expected` is given, its bytes (a file of another size is not read).
// Read failures are the system's.
std::expected<SaveTarget, std::error_code> check_save_target(int folder, const char* name,
                                                             const std::optional<DocumentVersion>& expected);

}  // namespace brenlo
