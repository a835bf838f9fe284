// The front-end files compiled into the program. The table is generated at build time from the
// front end's output folder (scripts/embed-files.mjs): each body is one brotli stream, the files
// are sorted by path (byte order), and the hashes are Content-Security-Policy script sources
// ("'sha256-<base64>'") of every script file and of each page's inline scripts.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace brenlo::shell {

struct EmbeddedFile {
  std::string_view path;  // "/" + the path inside the output folder, e.g. "/assets/index-3f2a.js"
  const unsigned char* body = nullptr;
  std::size_t compressed_size = 0;
  std::size_t expanded_size = 0;
};

struct PageScriptHashes {
  std::string_view path;                    // an HTML page of the table
  std::span<const std::string_view> hashes;  // its inline scripts, in page order
};

struct EmbeddedTable {
  std::span<const EmbeddedFile> files;            // sorted by path
  std::span<const std::string_view> script_hashes;  // one per ".js" / ".mjs" file
  std::span<const PageScriptHashes> pages;        // sorted by path; every page, even without inline scripts
};

// The program's own table (static data; building it costs nothing).
EmbeddedTable embedded_table();

}  // namespace brenlo::shell
