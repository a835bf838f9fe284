/*
 * Finds entries of the generated table by binary search and decompresses a stored body in one
 * call. Look-ups return pointers and views into the table's own data, so that data must outlive
 * them.
 */
#include "shell/embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>

namespace brenlo::shell {
namespace {

// Needs entries sorted by path in byte order; otherwise a path that is present can be missed. The
// search stops at the first path not below the key: "/b" among "/a" and "/c" lands on "/c", which
// the equality test turns into null.
template <typename Entry>
const Entry* find_by_path(std::span<const Entry> entries, std::string_view path) {
  auto found = std::lower_bound(entries.begin(), entries.end(), path,
                                [](const Entry& entry, std::string_view key) { return entry.path < key; });
  return found != entries.end() && found->path == path ? &*found : nullptr;
}

}  // namespace

const EmbeddedFile* find_embedded_file(const EmbeddedTable& table, std::string_view path) {
  return find_by_path(table.files, path);
}

std::optional<std::string> expand_embedded_file(const EmbeddedFile& file) {
  std::string expanded(file.expanded_size, '\0');
  std::size_t size = expanded.size();
  // The decoder writes at most `size` bytes: a body that would expand further fails here.
  const auto result = BrotliDecoderDecompress(file.compressed_size, file.body, &size,
                                              reinterpret_cast<std::uint8_t*>(expanded.data()));
  // A body that comes out shorter still decodes successfully, so the size the decoder wrote back
  // is compared too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.expanded_size) return std::nullopt;
  return expanded;
}

std::vector<std::string_view> page_script_sources(const EmbeddedTable& table, std::string_view page_path) {
  std::vector<std::string_view> sources(table.script_hashes.begin(), table.script_hashes.end());
  if (const PageScriptHashes* page = find_by_path(table.pages, page_path)) {
    sources.insert(sources.end(), page->hashes.begin(), page->hashes.end());
  }
  return sources;
}

}  // namespace brenlo::shell
