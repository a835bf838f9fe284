#include "path_guard/file_listing.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <memory>
#include <numeric>

#include "lib/text.h"
#include "path_guard/contained_read.h"
#include "path_guard/file_metadata.h"
#include "path_guard/path_guard.h"
#include "platform/atomic_file.h"
#include "platform/folder_stream.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

// The text after the last dot of a name; nullopt for a name without a dot or whose only dot leads.
std::optional<std::string_view> name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// `text` lower-cased A-Z equals `lower`, compared without building the lowered text.
bool ascii_lower_equals(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(), [](char c, char l) {
           return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == l;
         });
}

// One folder being read: its stream and the length of its path below the root, "/" included, in
// Walk::relative.
struct OpenFolder {
  FolderStream stream;
  std::size_t prefix_length = 0;
};

// The files a listing takes: those with one of `extensions`, or every file (whatever the
// extension, files without one included).
struct WantedFiles {
  ExtensionList extensions;
  bool every_file = false;
};

struct Walk {
  fs::path resolved_root;   // canonical
  std::string path_prefix;  // the caller's trimmed root followed by "/", for FileEntry::path
  std::vector<std::string_view> ignore;
  std::uint64_t limit = kDefaultListLimit;
  WantedFiles wanted;
  std::string relative;  // the current entry's path below the root, as the file system spells it
  FileListing listing;
  bool with_metadata = true;
  std::vector<std::size_t> metadata_later;  // entries whose size and time are still to be read
  StampMemo stamp_memo;
  ListingBasis* basis = nullptr;  // filled when asked for
  FileTime recent;                // a folder changed at or after this time leaves the basis unusable
};

// A later change of a folder may carry the same change time as an earlier one when both fall in
// one tick of the file system's clock; a folder whose change time is older than this margin at the
// start of the listing has had its last change within that tick already.
constexpr std::int64_t kSettledSeconds = 2;

FileTime settled_before_now() {
  using std::chrono::duration_cast;
  const auto now = duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  const auto seconds = duration_cast<std::chrono::seconds>(now);
  return {seconds.count() - kSettledSeconds, static_cast<std::uint32_t>((now - seconds).count())};
}

bool not_before(const FileTime& time, const FileTime& bound) {
  return time.seconds != bound.seconds ? time.seconds > bound.seconds : time.nanoseconds >= bound.nanoseconds;
}

// Records the open folder `folder`, named `relative` below the root, in the basis being filled.
void note_folder(Walk& walk, int folder, std::string_view relative) {
  if (walk.basis == nullptr || !walk.basis->reusable) return;
  const auto info = open_file_info(folder);
  if (!info || not_before(info->changed, walk.recent)) {
    walk.basis->reusable = false;
    return;
  }
  walk.basis->folders.push_back({std::string(relative), info->device, info->inode, info->changed});
}

// The listing met something a folder's change time does not follow.
void basis_unusable(Walk& walk) {
  if (walk.basis != nullptr) walk.basis->reusable = false;
}

// Where a link that leads nowhere would lead: its chain of link texts followed as far as the links
// go, then the path made canonical as far as it exists.
std::optional<fs::path> dangling_target(const fs::path& link) {
  constexpr int kMaxLinks = 40;  // as the system's own limit on a chain of links
  fs::path at = link;
  std::error_code error;
  for (int links = 0; links < kMaxLinks && fs::is_symlink(at, error); ++links) {
    const fs::path next = fs::read_symlink(at, error);
    if (error) return std::nullopt;
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  fs::path target = fs::weakly_canonical(at, error);
  if (error) return std::nullopt;
  return target;
}

// Where a link of the tree leads: its canonical target inside the root; nullopt when it leads out
// of the root (such a link is neither listed nor read), also when it leads nowhere out there; an
// empty path when it leads nowhere inside the root.
std::optional<fs::path> link_target(const Walk& walk) {
  const fs::path link = walk.resolved_root / walk.relative;
  if (auto inside = canonical_inside(walk.resolved_root, link)) return inside;
  std::error_code error;
  if (fs::exists(link, error) || error) return std::nullopt;
  const std::optional<fs::path> target = dangling_target(link);
  if (!target || !path_is_inside(*target, walk.resolved_root)) return std::nullopt;
  return fs::path();
}

bool skipped_name(const Walk& walk, std::string_view name) {
  return name.empty() || name.starts_with('.') ||
         std::find(walk.ignore.begin(), walk.ignore.end(), name) != walk.ignore.end();
}

// Decided on the name as the file system spells it: dots are ASCII, so the extension of the text
// form is the text form of this extension, and an ASCII extension is its own text form.
bool wanted_extension(const Walk& walk, std::string_view raw_name) {
  if (walk.wanted.every_file) return true;
  const auto extension = name_extension(raw_name);
  if (!extension) return false;
  const ExtensionList extensions = walk.wanted.extensions;
  if (is_ascii(*extension)) {
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](std::string_view wanted) { return ascii_lower_equals(*extension, wanted); });
  }
  const std::string lowered = unicode_lower(utf8_lossy(*extension));
  return std::find(extensions.begin(), extensions.end(), lowered) != extensions.end();
}

// A file (or a link, `is_link`) of the folder `folder` whose relative path begins with the first
// `prefix` bytes of Walk::relative: counted when its extension is wanted and, for a link, its
// target does not lie outside the root; kept while the limit allows.
void visit_file(Walk& walk, int folder, std::size_t prefix, const char* raw_name, bool is_link) {
  // The temporary file of a save in progress (or cut short) is no one's document.
  if (temporary_file_pid(raw_name) || !wanted_extension(walk, raw_name)) return;
  walk.relative.resize(prefix);
  walk.relative.append(raw_name);
  std::optional<fs::path> target;
  if (is_link) {
    target = link_target(walk);
    if (!target) return;
  }
  ++walk.listing.total;
  if (walk.listing.entries.size() >= walk.limit) {
    walk.listing.truncated = true;
    return;
  }
  FileEntry& entry = walk.listing.entries.emplace_back();
  entry.name = utf8_lossy(raw_name);
  entry.relative_path = utf8_lossy(walk.relative);
  entry.path.reserve(walk.path_prefix.size() + entry.relative_path.size());
  entry.path.append(walk.path_prefix).append(entry.relative_path);
  if (!walk.with_metadata) return;
  if (is_link) {
    // A link's size and time are its target's; a link that leads nowhere has none.
    if (!target->empty()) read_file_metadata(kWorkingFolder, target->c_str(), entry, walk.stamp_memo);
    return;
  }
  // The metadata is read after the walk, by the relative path, which names the file when no byte
  // was replaced (a replacement makes the text longer) and the path is not too long for the system
  // to take in one piece; any other file is read here, in its folder.
  if (entry.relative_path.size() == walk.relative.size() && walk.relative.size() < PATH_MAX) {
    walk.metadata_later.push_back(walk.listing.entries.size() - 1);
  } else {
    read_file_metadata(folder, raw_name, entry, walk.stamp_memo);
  }
}

// Depth first: a folder's subfolder is walked before the folder's later entries, each folder in the
// order the file system lists it. An explicit stack keeps deep trees off the thread's stack; a
// folder that cannot be opened or read adds nothing more.
void walk_tree(Walk& walk, int root) {
  std::vector<OpenFolder> folders;
  if (FolderStream stream = open_folder(root, ".", LinkMode::Follow)) {
    note_folder(walk, folder_descriptor(stream), ".");
    folders.push_back({std::move(stream), 0});
  } else {
    basis_unusable(walk);
  }
  while (!folders.empty()) {
    const FolderStream& stream = folders.back().stream;
    const std::size_t prefix = folders.back().prefix_length;
    const dirent* item = next_folder_entry(stream);
    if (item == nullptr) {
      folders.pop_back();
      continue;
    }
    // "." and ".." begin with a dot, like every hidden name.
    if (skipped_name(walk, item->d_name)) continue;
    const int folder = folder_descriptor(stream);
    // A link is never entered, even when it leads to a folder: it is looked at as a file.
    switch (folder_entry_kind(folder, *item)) {
      case EntryKind::Folder:
        // Not through a link: a folder swapped for a link after it was listed is not entered either.
        walk.relative.resize(prefix);
        walk.relative.append(item->d_name);
        if (FolderStream inner = open_folder(folder, item->d_name, LinkMode::NoFollow)) {
          note_folder(walk, folder_descriptor(inner), walk.relative);
          walk.relative.push_back('/');
          folders.push_back({std::move(inner), walk.relative.size()});
        } else {
          basis_unusable(walk);
        }
        break;
      case EntryKind::File:
      case EntryKind::Special: visit_file(walk, folder, prefix, item->d_name, false); break;
      case EntryKind::Link:
        basis_unusable(walk);
        visit_file(walk, folder, prefix, item->d_name, true);
        break;
      case EntryKind::Unreadable: basis_unusable(walk); break;
    }
  }
}

// The entries' indexes in the listing's order: relative paths byte by byte, ties in walk order.
std::vector<std::size_t> sorted_order(const std::vector<FileEntry>& entries) {
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return entries[a].relative_path < entries[b].relative_path; });
  return order;
}

// Rearranges the entries so that entries[k] is the former entries[order[k]], in place: each cycle
// of the permutation is followed once, every entry moved once. `order` is used up.
void apply_order(std::vector<FileEntry>& entries, std::vector<std::size_t>& order) {
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    FileEntry held = std::move(entries[start]);
    std::size_t slot = start;
    while (order[slot] != start) {
      const std::size_t source = order[slot];
      entries[slot] = std::move(entries[source]);
      order[slot] = slot;
      slot = source;
    }
    entries[slot] = std::move(held);
    order[slot] = slot;
  }
}

Result<FileListing> list_wanted_files(std::string_view root, const std::optional<std::vector<std::string>>& ignore,
                                      std::optional<std::uint64_t> limit, WantedFiles wanted, ListedDetails details,
                                      ListingBasis* basis = nullptr) {
  auto resolved = ensure_path_allowed(root, PathAccess::ListDirectory);
  if (!resolved) return fail(resolved.error());
  std::error_code error;
  if (!fs::is_directory(*resolved, error)) return fail(invalid_argument("目录不存在：" + resolved->string()));

  Walk walk;
  walk.resolved_root = *resolved;
  walk.listing.root = std::string(trim_unicode(root));
  walk.path_prefix = walk.listing.root.ends_with('/') ? walk.listing.root : walk.listing.root + '/';
  if (ignore) {
    walk.ignore.assign(ignore->begin(), ignore->end());
  } else {
    walk.ignore.assign(kDefaultIgnoreNames.begin(), kDefaultIgnoreNames.end());
  }
  walk.limit = limit.value_or(0) == 0 ? kDefaultListLimit : *limit;
  // Room for the usual most, so that a large listing is not moved as it grows; memory that is
  // reserved but never filled costs no pages.
  walk.listing.entries.reserve(std::min(walk.limit, kDefaultListLimit));
  walk.wanted = wanted;
  walk.with_metadata = details == ListedDetails::NamesAndMetadata;
  if (basis != nullptr) {
    *basis = {*resolved, {}, !walk.with_metadata};
    walk.basis = basis;
    walk.recent = settled_before_now();
  }
  // A root that cannot be opened lists nothing, like any folder that cannot be read. The order is
  // worked out while the metadata is read: the sort looks only at the paths.
  std::vector<std::size_t> order;
  if (const FolderStream root_folder = open_folder(kWorkingFolder, resolved->c_str(), LinkMode::Follow)) {
    walk_tree(walk, folder_descriptor(root_folder));
    read_files_metadata(folder_descriptor(root_folder), walk.listing.entries, walk.metadata_later,
                        [&] { order = sorted_order(walk.listing.entries); });
  }
  apply_order(walk.listing.entries, order);
  return std::move(walk.listing);
}

}  // namespace

Result<FileListing> list_files_under(std::string_view root, const std::optional<std::vector<std::string>>& ignore,
                                     std::optional<std::uint64_t> limit, ExtensionList extensions,
                                     ListedDetails details, ListingBasis* basis) {
  return list_wanted_files(root, ignore, limit, {extensions, false}, details, basis);
}

bool listing_basis_holds(std::string_view root, const ListingBasis& basis) {
  if (!basis.reusable) return false;
  const auto resolved = ensure_path_allowed(root, PathAccess::ListDirectory);
  if (!resolved || *resolved != basis.resolved_root) return false;
  const FolderStream root_folder = open_folder(kWorkingFolder, resolved->c_str(), LinkMode::Follow);
  if (!root_folder) return false;
  // Looked up as the walk entered them: no link followed below the root.
  return std::all_of(basis.folders.begin(), basis.folders.end(), [&](const ListedFolder& folder) {
    const auto info = file_info_at(folder_descriptor(root_folder), folder.relative_path.c_str(), LinkMode::NoFollow);
    return info && info->kind == FileKind::Folder && info->device == folder.device && info->inode == folder.inode &&
           info->changed == folder.changed;
  });
}

Result<FileListing> list_every_file_under(std::string_view root, const std::optional<std::vector<std::string>>& ignore,
                                          std::optional<std::uint64_t> limit) {
  return list_wanted_files(root, ignore, limit, {{}, true}, ListedDetails::NamesAndMetadata);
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
