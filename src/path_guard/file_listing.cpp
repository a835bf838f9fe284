#include "path_guard/file_listing.h"

#include <locale.h>
#include <sys/stat.h>
#include <wchar.h>
#include <wctype.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "config/app_config.h"
#include "lib/text.h"
#include "lib/timestamp.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReplacementCharacter = "\uFFFD";

std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// File names are bytes; what the lister answers is text, with each invalid byte replaced.
std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string text;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t length = utf8_sequence_length(static_cast<unsigned char>(bytes[pos]));
    if (length != 0 && pos + length <= bytes.size() && is_valid_utf8(bytes.substr(pos, length))) {
      text.append(bytes.substr(pos, length));
      pos += length;
    } else {
      text.append(kReplacementCharacter);
      ++pos;
    }
  }
  return text;
}

// Lower-cases every letter that has a lower-case form, not only A-Z, so that an extension typed
// in any script's capitals still matches.
std::string unicode_lower(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return ascii_lower(text);
  }
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (utf8 == locale_t{}) return ascii_lower(text);
  const locale_t previous = ::uselocale(utf8);
  std::string lowered;
  std::mbstate_t in_state{};
  std::mbstate_t out_state{};
  for (std::size_t pos = 0; pos < text.size();) {
    wchar_t wide = 0;
    const std::size_t used = std::mbrtowc(&wide, text.data() + pos, text.size() - pos, &in_state);
    char encoded[MB_LEN_MAX];
    const std::size_t produced = (used == 0 || used > text.size() - pos)
                                     ? std::size_t(-1)
                                     : std::wcrtomb(encoded, static_cast<wchar_t>(std::towlower(wide)), &out_state);
    if (produced == std::size_t(-1)) {
      lowered.append(text.substr(pos));
      break;
    }
    lowered.append(encoded, produced);
    pos += used;
  }
  ::uselocale(previous);
  return lowered;
}

// The text after the last dot of a name; nullopt for a name without a dot or whose only dot leads.
std::optional<std::string_view> name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

struct Walk {
  std::string root_text;    // the caller's trimmed root, for FileEntry::path
  fs::path resolved_root;
  std::vector<std::string> ignore;
  std::uint64_t limit = DEFAULT_LIST_LIMIT;
  ExtensionList extensions;
  FileListing listing;
};

bool skipped_name(const Walk& walk, const std::string& name) {
  return name.empty() || name.starts_with('.') ||
         std::find(walk.ignore.begin(), walk.ignore.end(), name) != walk.ignore.end();
}

bool wanted_extension(const Walk& walk, const std::string& name) {
  const auto extension = name_extension(name);
  if (!extension) return false;
  const std::string lowered = unicode_lower(*extension);
  return std::find(walk.extensions.begin(), walk.extensions.end(), lowered) != walk.extensions.end();
}

FileEntry make_entry(const Walk& walk, const fs::path& file, std::string name) {
  const std::string& root = walk.resolved_root.native();
  const std::string& full = file.native();
  const std::size_t prefix = root.ends_with('/') ? root.size() : root.size() + 1;
  FileEntry entry;
  entry.relative_path = lossy_utf8(full.size() > prefix && full.starts_with(root) ? full.substr(prefix) : name);
  entry.path = walk.root_text + (walk.root_text.ends_with('/') ? "" : "/") + entry.relative_path;
  entry.name = std::move(name);
  struct stat info {};
  if (::stat(full.c_str(), &info) == 0) {
    entry.size = static_cast<std::uint64_t>(info.st_size);
    if (info.st_mtim.tv_sec >= 0) entry.modified_at = format_utc_timestamp(static_cast<std::uint64_t>(info.st_mtim.tv_sec));
  }
  return entry;
}

// Looks at one folder entry; answers the folder to enter next, if it is one.
std::optional<fs::path> visit(Walk& walk, const fs::directory_entry& item) {
  const std::string raw_name = item.path().filename().native();
  if (skipped_name(walk, raw_name)) return std::nullopt;
  std::error_code error;
  const fs::file_status status = item.symlink_status(error);
  if (error) return std::nullopt;
  // A link is never entered, even when it leads to a folder: it is looked at as a file.
  if (fs::is_directory(status)) return item.path();
  std::string name = lossy_utf8(raw_name);
  if (!wanted_extension(walk, name)) return std::nullopt;
  ++walk.listing.total;
  if (walk.listing.entries.size() >= walk.limit) {
    walk.listing.truncated = true;
    return std::nullopt;
  }
  walk.listing.entries.push_back(make_entry(walk, item.path(), std::move(name)));
  return std::nullopt;
}

// Depth first: a folder's subfolder is walked before the folder's later entries. An explicit
// stack keeps deep trees off the thread's stack; a folder that cannot be read adds nothing.
void walk_tree(Walk& walk) {
  std::vector<fs::directory_iterator> folders;
  std::error_code error;
  folders.emplace_back(walk.resolved_root, error);
  if (error) return;
  while (!folders.empty()) {
    fs::directory_iterator& current = folders.back();
    if (current == fs::directory_iterator()) {
      folders.pop_back();
      continue;
    }
    const fs::directory_entry item = *current;
    current.increment(error);
    if (error) current = fs::directory_iterator();
    if (const auto subfolder = visit(walk, item)) {
      fs::directory_iterator inner(*subfolder, error);
      if (!error) folders.push_back(std::move(inner));
    }
  }
}

}  // namespace

Result<FileListing> list_files_under(std::string_view root, const std::optional<std::vector<std::string>>& ignore,
                                     std::optional<std::uint64_t> limit, ExtensionList extensions) {
  auto resolved = ensure_path_allowed(root, PathAccess::ListDirectory);
  if (!resolved) return fail(resolved.error());
  std::error_code error;
  if (!fs::is_directory(*resolved, error)) return fail(invalid_argument("目录不存在：" + resolved->string()));

  Walk walk;
  walk.root_text = std::string(trim_unicode(root));
  walk.resolved_root = std::move(*resolved);
  walk.ignore = ignore ? *ignore : std::vector<std::string>(DEFAULT_IGNORE_NAMES.begin(), DEFAULT_IGNORE_NAMES.end());
  walk.limit = limit.value_or(0) == 0 ? DEFAULT_LIST_LIMIT : *limit;
  walk.extensions = extensions;
  walk.listing.root = walk.root_text;
  walk_tree(walk);
  std::stable_sort(walk.listing.entries.begin(), walk.listing.entries.end(),
                   [](const FileEntry& a, const FileEntry& b) { return a.relative_path < b.relative_path; });
  return std::move(walk.listing);
}

Json to_json(const FileEntry& entry) {
  Json json = Json::object();
  json["name"] = entry.name;
  json["path"] = entry.path;
  json["relative_path"] = entry.relative_path;
  json["size"] = entry.size;
  json["modified_at"] = entry.modified_at ? Json(*entry.modified_at) : Json(nullptr);
  return json;
}

Json to_json(const FileListing& listing) {
  Json entries = Json::array();
  for (const FileEntry& entry : listing.entries) entries.push_back(to_json(entry));
  Json json = Json::object();
  json["root"] = listing.root;
  json["entries"] = std::move(entries);
  json["truncated"] = listing.truncated;
  json["total"] = listing.total;
  return json;
}

}  // namespace brenlo
