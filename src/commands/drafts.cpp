/*
 * Keeps notes as draft files, one JSON file for each pair of project and path, and later writes
 * them to the remote service. The id is derived from that pair, so saving the same note again
 * replaces its draft, while discarding and syncing find the file by the id alone. Syncing reads
 * the draft, picks the configuration of the service it was saved for, writes the note there and
 * only then removes the file. The draft folder is the state these operations share; no list of
 * drafts is held in memory between calls.
 */
#include "commands/drafts.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "commands/app_subfolder.h"
#include "config/app_config.h"
#include "lib/dispatch.h"
#include "lib/runtime.h"
#include "lib/timestamp.h"
#include "platform/atomic_file.h"
#include "remote/remote_client.h"
#include "remote/remote_files.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

// The order matters: it is the order of the array form on disk and of the names bound in
// read_draft_record. `service` is not among them because a draft may lack it.
constexpr std::array<std::string_view, 5> kMembers = {"id", "project_id", "path", "content", "created_at"};

// Sixteen digits are the most a 64-bit hash prints as. Hex digits alone leave no room for a
// separator or a dot, so the id cannot lead out of the draft folder.
bool is_draft_id(std::string_view id) {
  return !id.empty() && id.size() <= 16 && std::ranges::all_of(id, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// Parses the text, noting whether one of the five members appears twice at the top level (the
// JSON library itself would silently keep one of them).
std::optional<Json> parse_draft_text(std::string_view text) {
  if (json_nesting_error(text)) return std::nullopt;
  std::vector<std::string> seen;
  bool repeated = false;
  const Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // The parser reports a key of the outermost object at depth 1 and deeper keys at 2 or more, so
    // a nested "path" does not count as a repeat.
    if (event == Json::parse_event_t::key && depth == 1) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (std::ranges::find(kMembers, key) != kMembers.end()) {
        if (std::ranges::find(seen, key) != seen.end()) repeated = true;
        seen.push_back(key);
      }
    }
    // False would drop the value from the result; a repeat is only noted here and refused after
    // the parse.
    return true;
  };
  try {
    Json value = Json::parse(text, watch);
    if (repeated) return std::nullopt;
    return value;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// The five member texts in order, from either stored shape.
std::optional<std::array<std::string, 5>> draft_members(const Json& value) {
  std::array<std::string, 5> members;
  if (value.is_array()) {
    // The array form has no names to go by, so its length must match exactly; the object form may
    // carry further keys.
    if (value.size() != members.size()) return std::nullopt;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (!value[i].is_string()) return std::nullopt;
      members[i] = value[i].get<std::string>();
    }
    return members;
  }
  if (!value.is_object()) return std::nullopt;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto found = value.find(std::string(kMembers[i]));
    if (found == value.end() || !found->is_string()) return std::nullopt;
    members[i] = found->get<std::string>();
  }
  return members;
}

// The configuration to sync a draft with: the current one when the draft belongs to the current
// service (or predates recording it), else that of the repository of the draft's service, so
// that a note and the token never go to a service the draft did not come from.
std::optional<AppConfig> config_for_service(const std::string& service) {
  AppConfig config = load_app_config();
  // Both sides must have the form join_remote_url gives for an empty path, since that is what
  // save_offline_draft records; comparing the bare base_url could miss a match.
  const auto same = [&service](const RemoteConfig& remote) { return join_remote_url(remote.base_url, "") == service; };
  if (service.empty() || same(config.remote)) return config;
  for (const Repository& repository : config.repositories) {
    if (repository.kind == RepositoryKind::Remote && same(repository.remote)) {
      // Only this copy changes, and nothing is saved. The proxy goes along with the remote because
      // the two are set per repository; the first repository that matches is taken.
      config.remote = repository.remote;
      config.proxy = repository.proxy;
      return config;
    }
  }
  return std::nullopt;
}

}  // namespace

// Also the form save_offline_draft writes to disk: renaming one of the first five keys would make
// stored drafts unreadable to draft_members.
Json to_json(const DraftRecord& record) {
  Json out = Json::object();
  out["id"] = record.id;
  out["project_id"] = record.project_id;
  out["path"] = record.path;
  out["content"] = record.content;
  out["created_at"] = record.created_at;
  out["service"] = record.service;
  return out;
}

Json to_json(const DraftSummary& summary) {
  Json out = Json::object();
  out["id"] = summary.id;
  out["project_id"] = summary.project_id;
  out["path"] = summary.path;
  out["size"] = summary.size;
  out["created_at"] = summary.created_at;
  return out;
}

DraftSummary summarize_draft(const DraftRecord& record) {
  // The size is in bytes, not characters: a note of two Chinese characters counts as 6 in UTF-8.
  return {record.id, record.project_id, record.path, record.content.size(), record.created_at};
}

// A 64-bit FNV-1a hash of project, ":" and path, printed in hex. The result names files already on
// disk, so a change to the mixing would cut notes off from their earlier drafts: a new save would
// make a second file.
std::string draft_id(std::string_view project_id, std::string_view path) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  const auto mix = [&hash](std::string_view bytes) {
    for (const char c : bytes) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001b3ULL;
    }
  };
  // Escaping keeps the border between project and path clear. Project "a" with path "b:c" mixes
  // a:b:c, while project "a:b" with path "c" mixes a\:b:c; without the backslash both would get
  // the same id.
  for (const char c : project_id) mix(c == '\\' || c == ':' ? std::string{'\\', c} : std::string(1, c));
  mix(":");
  mix(path);
  // Room for 16 digits and the final NUL. Leading zeros are not printed, so an id may be shorter,
  // which is_draft_id allows.
  char text[17];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(hash));
  return text;
}

Result<fs::path> drafts_dir() { return app_subfolder("drafts", "创建草稿目录失败："); }

Result<fs::path> draft_file_path(const fs::path& folder, std::string_view id) {
  if (!is_draft_id(id)) return fail(invalid_argument("草稿 ID 不合法"));
  return folder / (std::string(id) + ".json");
}

std::optional<DraftRecord> read_draft_record(const fs::path& file) {
  std::string text;
  // A set result means the read failed. Callers get the same nullopt for a missing file, broken
  // JSON and a missing member, so sync_offline_draft reports all three as a draft that does not
  // exist.
  if (read_file(file, text)) return std::nullopt;
  const auto value = parse_draft_text(text);
  if (!value) return std::nullopt;
  auto members = draft_members(*value);
  if (!members) return std::nullopt;
  auto& [id, project_id, path, content, created_at] = *members;
  DraftRecord record{std::move(id), std::move(project_id), std::move(path), std::move(content),
                     std::move(created_at), {}};
  // On an array find gives end(), so the array form passes through with an empty service, as does
  // an object without a text there; config_for_service then uses the current service.
  if (const auto service = value->find("service"); value->is_object() && service != value->end() && service->is_string()) {
    record.service = service->get<std::string>();
  }
  return record;
}

Result<DraftSummary> save_offline_draft(std::string_view path, std::string_view content) {
  // One loaded configuration supplies both the project id and the service, so the two belong
  // together in the draft.
  const AppConfig config = load_app_config();
  const std::string project_id = config.remote.project_id.value_or("");
  DraftRecord record{draft_id(project_id, path), project_id, std::string(path), std::string(content),
                     now_utc_timestamp(), join_remote_url(config.remote.base_url, "")};
  auto folder = drafts_dir();
  if (!folder) return fail(folder.error());
  auto file = draft_file_path(*folder, record.id);
  if (!file) return fail(file.error());
  // Replaced through a temporary file, so a failed save never destroys the earlier draft.
  if (const auto error = write_file_atomically(*file, dump_pretty(to_json(record)))) {
    return fail(internal_error("写入草稿失败：" + error.message()));
  }
  return summarize_draft(record);
}

Result<std::vector<DraftSummary>> list_offline_drafts(const std::optional<std::string>& project_id) {
  auto folder = drafts_dir();
  if (!folder) return fail(folder.error());
  std::error_code error;
  fs::directory_iterator entries(*folder, error);
  if (error) return fail(internal_error("读取草稿目录失败：" + error.message()));

  std::vector<DraftSummary> drafts;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const fs::path& file = entries->path();
    if (file.extension() != ".json") continue;
    const auto record = read_draft_record(file);
    // A file that cannot be read as a draft is passed over so that the others still show. Without
    // project_id all projects are listed; an empty one selects the drafts saved with no project
    // set.
    if (!record || (project_id && record->project_id != *project_id)) continue;
    drafts.push_back(summarize_draft(*record));
  }
  // Newest first. The times are compared as text, so this relies on now_utc_timestamp giving texts
  // that sort in time order.
  std::ranges::stable_sort(drafts, [](const DraftSummary& a, const DraftSummary& b) {
    return a.created_at > b.created_at;
  });
  return drafts;
}

Result<void> discard_offline_draft(std::string_view id) {
  auto folder = drafts_dir();
  if (!folder) return fail(folder.error());
  auto file = draft_file_path(*folder, id);
  if (!file) return fail(file.error());
  std::error_code error;
  // fs::remove answers false without an error when nothing was there; that becomes an error here,
  // so discarding the same draft twice fails the second time.
  if (!fs::remove(*file, error) && !error) error = std::make_error_code(std::errc::no_such_file_or_directory);
  if (error) return fail(internal_error("删除草稿失败：" + error.message()));
  return {};
}

Result<DraftSyncResult> sync_offline_draft(std::string_view id) {
  auto folder = drafts_dir();
  if (!folder) return fail(folder.error());
  auto file = draft_file_path(*folder, id);
  if (!file) return fail(file.error());
  const auto draft = read_draft_record(*file);
  if (!draft) return fail(invalid_argument("草稿不存在：" + std::string(id)));

  // From here on failure is an ordinary reply with `synced` false and a message, and the draft
  // file stays for another try; the error returns above are for a draft that could not be found or
  // read.
  DraftSyncResult result{std::string(id), false, {}};
  const auto config = config_for_service(draft->service);
  if (!config) {
    result.message = "草稿所属的远程服务（" + draft->service + "）已不在配置中，未同步";
    return result;
  }
  // The project comes from the draft, not from the configuration, whose current project may have
  // changed since the save.
  const auto written = write_remote_file(*config, draft->project_id, draft->path, draft->content);
  if (!written) {
    result.message = render_app_error(written.error());
    return result;
  }
  // A newer save of the same note while the write was in flight is a newer draft: keep it.
  if (const auto now_stored = read_draft_record(*file);
      now_stored && now_stored->content == draft->content && now_stored->created_at == draft->created_at) {
    std::error_code ignored;
    // The note has already reached the service, so a failed removal does not turn the result into
    // a failure; the draft merely stays in the list.
    fs::remove(*file, ignored);
  }
  result.synced = true;
  result.message = "已同步到 " + draft->path;
  return result;
}

void bind_drafts_commands() {
  bind_command("save_offline_draft", [](CommandCall& call) -> Result<Json> {
    auto saved = save_offline_draft(call.args.text("path"), call.args.text("content"));
    if (!saved) return fail(saved.error());
    return to_json(*saved);
  });
  bind_command("list_offline_drafts", [](CommandCall& call) -> Result<Json> {
    auto drafts = list_offline_drafts(call.args.opt_text("projectId"));
    if (!drafts) return fail(drafts.error());
    Json out = Json::array();
    for (const DraftSummary& draft : *drafts) out.push_back(to_json(draft));
    return out;
  });
  bind_command("discard_offline_draft", [](CommandCall& call) -> Result<Json> {
    auto discarded = discard_offline_draft(call.args.text("id"));
    if (!discarded) return fail(discarded.error());
    return Json(nullptr);
  });
  bind_command("sync_offline_draft", [](CommandCall& call) -> Result<Json> {
    // The only one of the four commands that writes to the remote service, which is why it alone
    // goes through run_blocking.
    auto synced = run_blocking([id = call.args.text("id")] { return sync_offline_draft(id); });
    if (!synced) return fail(synced.error());
    return Json{{"id", synced->id}, {"synced", synced->synced}, {"message", synced->message}};
  });
}

}  // namespace brenlo
