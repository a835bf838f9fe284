#include "knowledge/ingest/source_scan.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include "knowledge/store/knowledge_paths.h"
#include "lib/path_text.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

// Walks a folder once, by its real path (links resolved), so a link cycle ends; a folder that is
// really inside the wiki (reached through a link) is not walked at all.
bool should_walk(const fs::path& folder, const fs::path& real_wiki, std::set<fs::path>& walked) {
  std::error_code error;
  const fs::path real = fs::canonical(folder, error);
  if (error) return false;
  if (!real_wiki.empty() && path_below(real, real_wiki)) return false;
  return walked.insert(real).second;
}

bool is_hidden(const fs::path& path) {
  return path.filename().native().starts_with('.');
}

void scan_folder(const KnowledgeLayout& layout, const fs::path& folder, std::vector<fs::path>& pending,
                 std::vector<fs::path>& sources) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return;
    const fs::path& path = entries->path();
    if (path_below(path, layout.wiki) || is_hidden(path)) continue;
    std::error_code kind_error;
    if (entries->is_directory(kind_error)) {
      pending.push_back(path);
    } else if (!kind_error && is_source_extension(lowercase_extension(path.native()))) {
      sources.push_back(path);
    }
  }
}

}  // namespace

bool is_source_extension(std::string_view extension) {
  return std::ranges::find(kTextSourceExtensions, extension) != kTextSourceExtensions.end() ||
         std::ranges::find(kDocumentSourceExtensions, extension) != kDocumentSourceExtensions.end();
}

std::vector<fs::path> scan_raw_sources(const KnowledgeLayout& layout) {
  std::vector<fs::path> sources;
  std::vector<fs::path> pending{layout.raw_sources};
  std::error_code error;
  const fs::path real_wiki = fs::canonical(layout.wiki, error);
  std::set<fs::path> walked;
  while (!pending.empty()) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    if (should_walk(folder, real_wiki, walked)) scan_folder(layout, folder, pending, sources);
  }
  // path's ordering compares component by component, each name by its bytes.
  std::ranges::sort(sources);
  return sources;
}

}  // namespace brenlo
