#include "remote/remote_files.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "lib/text.h"
#include "lib/timestamp.h"
#include "remote/remote_client.h"

namespace brenlo {
namespace {

std::string after_last_slash(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool has_extension(std::string_view name, ExtensionList extensions) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = ascii_lower(name.substr(dot + 1));
  return std::ranges::find(extensions, std::string_view(extension)) != extensions.end();
}

// "1.5 MB" → 1572864; a first piece that is not a number gives 0.
std::uint64_t parse_file_size(std::string_view text) {
  std::istringstream pieces{std::string(trim_unicode(text))};
  std::string number_text;
  std::string unit = "B";
  pieces >> number_text >> unit;
  double number = 0;
  try {
    std::size_t used = 0;
    number = std::stod(number_text, &used);
    if (used != number_text.size()) return 0;
  } catch (const std::exception&) {
    return 0;
  }
  unit = ascii_lower(unit);
  const double factor = unit == "k" || unit == "kb"   ? 1024.0
                        : unit == "m" || unit == "mb" ? 1048576.0
                        : unit == "g" || unit == "gb" ? 1073741824.0
                                                      : 1.0;
  const double bytes = number * factor;
  if (!(bytes > 0)) return 0;
  if (bytes >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

// One tree node, read strictly: a member of the wrong type makes the whole tree unreadable.
struct FileNode {
  bool directory = false;
  std::string filename;
  std::string filepath;
  std::optional<std::string> file_url;
  std::optional<std::string> filesize;
  std::optional<std::string> filetime;
  std::vector<FileNode> childs;
};

constexpr std::string_view kNodeMembers[] = {"directory", "filename", "filepath", "fileUrl",
                                             "filesize",  "filetime", "childs"};

std::optional<FileNode> read_file_node(const Json& value);

bool read_node_member(FileNode& node, std::size_t index, const Json& member) {
  const auto text = [&member](std::string& out) {
    if (!member.is_string()) return false;
    out = member.get<std::string>();
    return true;
  };
  const auto optional_text = [&member](std::optional<std::string>& out) {
    if (member.is_null()) return true;
    if (!member.is_string()) return false;
    out = member.get<std::string>();
    return true;
  };
  switch (index) {
    case 0:
      if (!member.is_boolean()) return false;
      node.directory = member.get<bool>();
      return true;
    case 1: return text(node.filename);
    case 2: return text(node.filepath);
    case 3: return optional_text(node.file_url);
    case 4: return optional_text(node.filesize);
    case 5: return optional_text(node.filetime);
    default:
      if (!member.is_array()) return false;
      for (const Json& child : member) {
        auto read = read_file_node(child);
        if (!read) return false;
        node.childs.push_back(std::move(*read));
      }
      return true;
  }
}

std::optional<FileNode> read_file_node(const Json& value) {
  FileNode node;
  if (value.is_array()) {
    if (value.size() > std::size(kNodeMembers)) return std::nullopt;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!read_node_member(node, i, value[i])) return std::nullopt;
    }
    return node;
  }
  if (!value.is_object()) return std::nullopt;
  for (std::size_t i = 0; i < std::size(kNodeMembers); ++i) {
    const auto member = value.find(std::string(kNodeMembers[i]));
    if (member != value.end() && !read_node_member(node, i, *member)) return std::nullopt;
  }
  return node;
}

void collect_tree_files(const FileNode& node, ExtensionList extensions, std::vector<RemoteFileEntry>& out) {
  if (node.directory) {
    for (const FileNode& child : node.childs) collect_tree_files(child, extensions, out);
    return;
  }
  const std::string name(trim_unicode(node.filename));
  if (name.empty() || !has_extension(name, extensions)) return;
  std::string path(trim_unicode(node.filepath));
  if (path.empty() && node.file_url) path = trim_unicode(*node.file_url);
  if (path.empty()) return;
  RemoteFileEntry entry{name, path, normalize_remote_path(path), 0, std::nullopt};
  if (node.filesize) entry.size = parse_file_size(*node.filesize);
  if (node.filetime && !trim_unicode(*node.filetime).empty()) entry.modified_at = std::string(trim_unicode(*node.filetime));
  out.push_back(std::move(entry));
}

// The first of `keys` that the object has; a Json or a const Json.
template <typename JsonValue>
JsonValue* first_present(JsonValue& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (const auto found = object.find(key); found != object.end()) return &*found;
  }
  return nullptr;
}

}  // namespace

std::string project_files_path(std::string_view project_id, std::string_view rest) {
  return "/api/v1/projects/" + std::string(project_id) + "/files" + std::string(rest);
}

Json to_json(const RemoteFileEntry& entry) {
  Json out = Json::object();
  out["name"] = entry.name;
  out["path"] = entry.path;
  out["relative_path"] = entry.relative_path;
  out["size"] = entry.size;
  out["modified_at"] = entry.modified_at ? Json(*entry.modified_at) : Json(nullptr);
  return out;
}

Json to_json(const RemoteWriteResult& result) {
  Json out = Json::object();
  out["path"] = result.path;
  out["size"] = result.size;
  out["saved_at"] = result.saved_at;
  out["rev"] = result.rev ? Json(*result.rev) : Json(nullptr);
  return out;
}

std::string normalize_remote_path(std::string_view text) {
  std::string_view path = trim_unicode(text);
  while (path.starts_with('/')) path.remove_prefix(1);
  const std::size_t first = path.find('/');
  if (first != std::string_view::npos && ascii_lower(path.substr(0, first)) == "pages") {
    const std::size_t second = path.find('/', first + 1);
    if (second != std::string_view::npos) return std::string(path.substr(second + 1));
  }
  return std::string(path);
}

std::optional<RemoteFileEntry> remote_entry_from_json(const Json& item) {
  if (item.is_string()) {
    const std::string path = item.get<std::string>();
    return RemoteFileEntry{after_last_slash(path), path, normalize_remote_path(path), 0, std::nullopt};
  }
  if (!item.is_object()) return std::nullopt;
  const Json* path_member = first_present(item, {"path", "relative_path", "name"});
  if (path_member == nullptr || !path_member->is_string()) return std::nullopt;
  const std::string path = path_member->get<std::string>();
  RemoteFileEntry entry{after_last_slash(path), path, normalize_remote_path(path), 0, std::nullopt};
  if (const auto name = item.find("name"); name != item.end() && name->is_string()) entry.name = name->get<std::string>();
  if (const auto size = item.find("size"); size != item.end() && size->is_number_unsigned()) {
    entry.size = size->get<std::uint64_t>();
  } else if (size != item.end() && size->is_number_integer() && size->get<std::int64_t>() >= 0) {
    entry.size = static_cast<std::uint64_t>(size->get<std::int64_t>());
  }
  if (const Json* time = first_present(item, {"modified_at", "mtime", "updated_at"}); time && time->is_string()) {
    entry.modified_at = time->get<std::string>();
  }
  return entry;
}

std::vector<RemoteFileEntry> parse_file_listing(std::string_view text, ExtensionList extensions) {
  std::vector<RemoteFileEntry> entries;
  const auto value = parse_json(text);
  if (!value) return entries;
  const Json* items = nullptr;
  if (value->is_array()) {
    items = &*value;
  } else if (value->is_object()) {
    if (const auto tree = value->find("lData"); tree != value->end()) {
      if (const auto root = read_file_node(*tree)) {
        collect_tree_files(*root, extensions, entries);
        return entries;
      }
    }
    items = first_present(*value, {"files", "items", "data"});
  }
  if (items == nullptr || !items->is_array()) return entries;
  for (const Json& item : *items) {
    auto entry = remote_entry_from_json(item);
    if (entry && has_extension(entry->name, extensions)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::string extract_remote_text(std::string text) {
  auto value = parse_json(text);
  if (value && value->is_object()) {
    Json* member = first_present(*value, {"content", "text", "markdown"});
    // Moved out of the parsed reply: a large note is not copied once more.
    if (member && member->is_string()) return std::move(member->get_ref<std::string&>());
  }
  return text;
}

Result<std::vector<RemoteFileEntry>> list_project_files(const AppConfig& config, std::string_view project_id,
                                                        const std::optional<std::string>& root, bool recursive,
                                                        std::optional<std::uint64_t> max_files,
                                                        ExtensionList extensions) {
  RemoteRequest request{"GET", project_files_path(project_id, ""), {}, {}, {}};
  if (root) request.query.emplace_back("root", *root);
  request.query.emplace_back("recursive", recursive ? "true" : "false");
  if (max_files) request.query.emplace_back("maxFiles", std::to_string(*max_files));
  auto text = fetch_remote_text(config, request, "files");
  if (!text) return fail(text.error());
  return parse_file_listing(*text, extensions);
}

Result<std::string> read_remote_file(const AppConfig& config, std::string_view project_id, std::string_view path) {
  const RemoteRequest request{"GET", project_files_path(project_id, "/content"), {{"path", std::string(path)}}, {}, {}};
  auto text = fetch_remote_text(config, request, path);
  if (!text) return fail(text.error());
  return extract_remote_text(*text);
}

Result<RemoteWriteResult> write_remote_file(const AppConfig& config, std::string_view project_id,
                                            std::string_view path, std::string_view content) {
  Json body = Json::object();
  body["path"] = path;
  body["content"] = content;
  const RemoteRequest request{"PATCH", project_files_path(project_id, "/content"), {}, dump_compact(body), "application/json"};
  auto text = fetch_remote_text(config, request, path);
  if (!text) return fail(text.error());
  RemoteWriteResult result{std::string(path), content.size(), now_utc_timestamp(), std::nullopt};
  if (const auto reply = parse_json(*text); reply && reply->is_object()) {
    const Json* rev = first_present(*reply, {"rev", "version"});
    if (rev && rev->is_string()) result.rev = rev->get<std::string>();
  }
  return result;
}

}  // namespace brenlo
