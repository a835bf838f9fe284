#include "analysis/analysis_cache.h"

#include <limits>
#include <string>

#include "platform/atomic_file.h"

namespace brenlo::analysis {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr std::uintmax_t kMaxCacheBytes = std::uintmax_t(512) << 20;

void fnv1a(std::uint64_t& hash, std::string_view bytes) {
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= kFnvPrime;
  }
}

// Creates the folder when missing (its parent must exist); true when it is a folder, not a link.
bool make_real_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directory(folder, error);
  return fs::is_directory(fs::symlink_status(folder, error));
}

// The version of the analysis rules the cached result was computed with: raised whenever they
// change (2: a link's address gives no tag; 3: a link to a note left out unread is not broken), so
// that an older program's result is not served.
constexpr std::uint64_t kCacheVersion = 3;

bool is_unsigned_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_number_unsigned();
}

}  // namespace

fs::path analysis_cache_path(std::string_view root) {
  return fs::path(root) / ".cache" / "brenlo-analysis" / "analysis-v1.json";
}

std::uint64_t listing_fingerprint(const FileListing& listing) {
  std::uint64_t hash = kFnvOffsetBasis;
  for (const FileEntry& entry : listing.entries) {
    fnv1a(hash, entry.relative_path);
    fnv1a(hash, std::to_string(entry.size));
    if (entry.modified_at) fnv1a(hash, *entry.modified_at);
  }
  return hash;
}

std::optional<Json> read_cached_analysis(const fs::path& cache_file, std::string_view root, std::uint64_t fingerprint) {
  std::string text;
  if (read_file(cache_file, text, kMaxCacheBytes)) return std::nullopt;
  std::optional<Json> entry = parse_json(text);
  if (!entry || !entry->is_object()) return std::nullopt;
  if (!is_unsigned_member(*entry, "version") || !is_unsigned_member(*entry, "file_count") ||
      !is_unsigned_member(*entry, "fingerprint")) {
    return std::nullopt;
  }
  const auto stored_root = entry->find("root");
  const auto result = entry->find("result");
  if (stored_root == entry->end() || !stored_root->is_string() || result == entry->end() || !result->is_object()) {
    return std::nullopt;
  }
  const bool valid = (*entry)["version"].get<std::uint64_t>() == kCacheVersion && stored_root->get_ref<const std::string&>() == root &&
                     (*entry)["fingerprint"].get<std::uint64_t>() == fingerprint;
  if (!valid) return std::nullopt;
  return std::move(*result);
}

void write_cached_analysis(const fs::path& cache_file, std::string_view root, std::uint64_t file_count,
                           std::uint64_t fingerprint, std::string_view result_text) {
  // A vault may carry a ".cache" (or "brenlo-analysis") that links elsewhere: the folders are
  // made one level at a time, and nothing is made or written through a link.
  const fs::path folder = cache_file.parent_path();
  if (!make_real_folder(folder.parent_path()) || !make_real_folder(folder)) return;
  Json header = Json::object();
  header["version"] = kCacheVersion;
  header["root"] = root;
  header["file_count"] = file_count;
  header["fingerprint"] = fingerprint;
  // The result is written after the header members, as its text is.
  std::string text = dump_compact(header);
  text.pop_back();
  text += ",\"result\":";
  text += result_text;
  text += '}';
  // A failed write leaves the previous cache file in place; the next computation tries again.
  (void)write_file_atomically(cache_file, text);
}

}  // namespace brenlo::analysis
