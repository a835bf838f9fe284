// The listing commands: the notes or the mind maps of a local repository, and the files of chosen
// types below a folder the user picked (the share page's batch upload). All three are thin layers
// over the guarded lister list_files_under, whose FileListing is their reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_error.h"
#include "path_guard/file_listing.h"

namespace brenlo {

// The files with a Markdown extension (md, markdown, mdown, mkd, txt) below `root`.
Result<FileListing> list_markdown_files(std::string_view root,
                                        const std::optional<std::vector<std::string>>& ignore,
                                        std::optional<std::uint64_t> limit);

// The mind maps (km) below `root`.
Result<FileListing> list_km_files(std::string_view root, const std::optional<std::vector<std::string>>& ignore,
                                  std::optional<std::uint64_t> limit);

// The non-empty files below `root` whose extension is one of `extensions`, compared after ASCII
// lower-casing (given without the dot); every non-empty file when `extensions` is empty. The
// default ignore names and limit apply; `total` and `truncated` are the walk's, empty files
// included.
Result<FileListing> list_files_by_type(std::string_view root, const std::vector<std::string>& extensions);

// Binds the three listing commands.
void bind_directory_commands();

}  // namespace brenlo
