// Reading the embedded front-end files: look-up by exact path and expansion of the stored body.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_table.h"

namespace brenlo::shell {

// The file stored under exactly this path (case-sensitive), or null. Allocates nothing.
const EmbeddedFile* find_embedded_file(const EmbeddedTable& table, std::string_view path);

// The file's bytes, decompressed into a new buffer; nullopt when the body does not decompress to
// exactly its recorded size.
std::optional<std::string> expand_embedded_file(const EmbeddedFile& file);

// What a page's policy adds to script-src: every script file's hash, then the page's own inline
// script hashes (none for a path without an entry).
std::vector<std::string_view> page_script_sources(const EmbeddedTable& table, std::string_view page_path);

}  // namespace brenlo::shell
