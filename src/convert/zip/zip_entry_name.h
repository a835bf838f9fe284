// Entry names of a ZIP archive: how the stored bytes become UTF-8 text, and which names are safe
// to treat as paths inside the archive.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brenlo::zip {

// The stored name as UTF-8. Names that are valid UTF-8 are kept (tools write UTF-8 with and
// without the language-encoding flag); any other name is decoded from code page 437, the
// historical default.
std::string decode_zip_entry_name(std::span<const std::uint8_t> stored);

// False for a name that is absolute ("/a", "\a"), carries a drive ("C:..."), holds a NUL byte, or
// whose ".." components climb above the archive's root ("../a", "a/../../b"). Both "/" and "\"
// count as separators, since archives made on Windows may use either.
bool is_safe_zip_entry_name(std::string_view name);

}  // namespace brenlo::zip
