/*
 * Turns calls on a project's files into single HTTP requests and turns the replies into records or
 * text. A listing call builds its query here, gets the body through fetch_remote_text and hands it
 * to parse_file_listing or file_listing_json, which come back to remote_entry_from_json for plain
 * items and to append_entry_json for text output. Reading and writing share one "/content" path
 * and differ in method, query and body. No state is kept between calls, and a failed request is
 * passed on with its error before its body is looked at.
 */
#include "remote/remote_files.h"

#include <algorithm>

#include "lib/json_writer.h"
#include "lib/text.h"
#include "lib/timestamp.h"
#include "remote/remote_client.h"

namespace brenlo {
namespace {

// "docs/a.md" gives "a.md", a path without a slash is its own name, and "docs/" gives an empty
// name.
std::string after_last_slash(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The first of `keys` that the object has; a Json or a const Json.
template <typename JsonValue>
JsonValue* first_present(JsonValue& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    // Presence alone decides: a key holding null or the wrong type still wins over the later ones,
    // so callers check the type themselves. The pointer leads into `object` and lasts only as long
    // as that value stays alive and unchanged.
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

// Keys, their order and the null for a missing time must stay in step with to_json above. No
// separator is written; the caller adds commas and brackets.
void append_entry_json(std::string& out, const RemoteFileEntry& entry) {
  out += R"({"name":)";
  append_json_string(out, entry.name);
  out += R"(,"path":)";
  append_json_string(out, entry.path);
  out += R"(,"relative_path":)";
  append_json_string(out, entry.relative_path);
  out += R"(,"size":)";
  append_json_u64(out, entry.size);
  out += R"(,"modified_at":)";
  if (entry.modified_at) append_json_string(out, *entry.modified_at);
  else out += "null";
  out += '}';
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
  // "/Pages/guide/a/b.md" becomes "a/b.md". "pages/b.md" has no second slash and stays whole,
  // since there is no folder to drop. Files of different folders can therefore end up with the
  // same result, which is why an entry keeps its full path for requests.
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
  // With {"path": 5, "name": "a.md"} the item is refused: "path" is present, so "name" is not
  // tried.
  const Json* path_member = first_present(item, {"path", "relative_path", "name"});
  if (path_member == nullptr || !path_member->is_string()) return std::nullopt;
  const std::string path = path_member->get<std::string>();
  RemoteFileEntry entry{after_last_slash(path), path, normalize_remote_path(path), 0, std::nullopt};
  // An explicit name replaces the one cut from the path; listings then filter extensions by this
  // name.
  if (const auto name = item.find("name"); name != item.end() && name->is_string()) entry.name = name->get<std::string>();
  // The parser stores non-negative integers as unsigned; the signed branch serves values built in
  // code. A negative, fractional or text size leaves 0.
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

std::string extract_remote_text(std::string text) {
  auto value = parse_json(text);
  if (value && value->is_object()) {
    // {"content": null, "text": "a"} yields the whole reply, because the first key present settles
    // the choice.
    Json* member = first_present(*value, {"content", "text", "markdown"});
    // Moved out of the parsed reply: a large note is not copied once more.
    if (member && member->is_string()) return std::move(member->get_ref<std::string&>());
  }
  return text;
}

namespace {

Result<std::string> fetch_listing(const AppConfig& config, std::string_view project_id,
                                  const std::optional<std::string>& root, bool recursive,
                                  std::optional<std::uint64_t> max_files) {
  // The braces fill RemoteRequest by position (method, path, query, body, content type), so
  // reordering its members would silently shift these values.
  RemoteRequest request{"GET", project_files_path(project_id, ""), {}, {}, {}};
  if (root) request.query.emplace_back("root", *root);
  request.query.emplace_back("recursive", recursive ? "true" : "false");
  if (max_files) request.query.emplace_back("maxFiles", std::to_string(*max_files));
  return fetch_remote_text(config, request, "files");
}

}  // namespace

Result<std::vector<RemoteFileEntry>> list_project_files(const AppConfig& config, std::string_view project_id,
                                                        const std::optional<std::string>& root, bool recursive,
                                                        std::optional<std::uint64_t> max_files,
                                                        ExtensionList extensions) {
  auto text = fetch_listing(config, project_id, root, recursive, max_files);
  if (!text) return fail(text.error());
  // The extension filter runs here, after the service has applied maxFiles, so fewer entries than
  // that limit may remain although more files match.
  return parse_file_listing(*text, extensions);
}

Result<std::string> list_project_files_json(const AppConfig& config, std::string_view project_id,
                                            const std::optional<std::string>& root, bool recursive,
                                            std::optional<std::uint64_t> max_files, ExtensionList extensions) {
  auto text = fetch_listing(config, project_id, root, recursive, max_files);
  if (!text) return fail(text.error());
  // The entries go straight into JSON text, which spares a large listing a second pass over
  // records.
  return file_listing_json(*text, extensions);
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
  // The content type is what makes the client send the body; left empty, the JSON would be
  // dropped.
  const RemoteRequest request{"PATCH", project_files_path(project_id, "/content"), {}, dump_compact(body), "application/json"};
  auto text = fetch_remote_text(config, request, path);
  if (!text) return fail(text.error());
  // Path, size in bytes and time come from this side, not from the reply; the time is taken once
  // the request has succeeded.
  RemoteWriteResult result{std::string(path), content.size(), now_utc_timestamp(), std::nullopt};
  // A reply that is no JSON object still counts as a successful write, just without a revision.
  // {"rev": 7} also leaves it unset, even if "version" holds a string.
  if (const auto reply = parse_json(*text); reply && reply->is_object()) {
    const Json* rev = first_present(*reply, {"rev", "version"});
    if (rev && rev->is_string()) result.rev = rev->get<std::string>();
  }
  return result;
}

}  // namespace brenlo
