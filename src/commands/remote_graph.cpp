#include "commands/remote_graph.h"

#include "commands/drafts.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "remote/remote_client.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

std::string project_segment(std::string_view project_id) {
  std::string segment;
  for (std::size_t pos = 0; pos < project_id.size();) {
    const auto byte = static_cast<unsigned char>(project_id[pos]);
    const bool kept = std::isalnum(byte) || byte == '-' || byte == '.' || byte == '_';
    segment += kept ? static_cast<char>(byte) : '_';
    ++pos;  // a non-ASCII character is one "_" for its whole UTF-8 sequence
    while (byte >= 0x80 && pos < project_id.size() && (static_cast<unsigned char>(project_id[pos]) & 0xC0) == 0x80) ++pos;
  }
  if (segment.empty()) return "default";
  return segment.substr(0, 64);
}

// A graph reply that passed the check: its compact form, with the text it was read from.
struct CheckedGraph {
  std::string compact;
  std::string text;
};

// The kind of the last member named `key` (the one a reader keeps), or discarded when none.
Json::value_t member_kind(const JsonTopMembers& members, std::string_view key) {
  Json::value_t kind = Json::value_t::discarded;
  for (const auto& [name, member] : members) {
    if (name == key) kind = member;
  }
  return kind;
}

// The compact form of a graph text, read without building the value (a graph reply may be tens
// of MiB), after the check of its "files" array and "graph" object.
Result<std::string> checked_graph_text(std::string_view text) {
  std::string why;
  JsonTopMembers members;
  auto compact = compact_json_text(text, &why, &members);
  if (!compact) return fail(internal_error("知识图谱响应不是合法 JSON：" + why));
  const bool is_object = compact->starts_with('{');
  if (!is_object || member_kind(members, "files") != Json::value_t::array) {
    return fail(internal_error("知识图谱响应缺少 files 数组"));
  }
  if (member_kind(members, "graph") != Json::value_t::object) {
    return fail(internal_error("知识图谱响应缺少 graph 对象"));
  }
  return std::move(*compact);
}

Result<CheckedGraph> fetch_checked_graph(const AppConfig& config, std::string_view project_id) {
  RemoteRequest request{"GET", "/api/v1/projects/" + std::string(project_id) + "/knowledgegraph"};
  request.max_reply_bytes = kMaxGraphBytes;
  auto text = fetch_remote_text(config, request, "知识图谱");
  if (!text) return fail(text.error());
  auto compact = checked_graph_text(*text);
  if (!compact) return fail(compact.error());
  return CheckedGraph{std::move(*compact), std::move(*text)};
}

}  // namespace

Result<fs::path> graph_cache_path(std::string_view service, std::string_view project_id) {
  const auto app_folder = app_data_dir();
  if (!app_folder) return fail(internal_error("获取数据目录失败：HOME 与 XDG_CONFIG_HOME 均未设置"));
  // The draft key hash is unambiguous for any two texts, which is what keys the cache too.
  const fs::path folder = *app_folder / "cache" / "brenlo-online-graph" /
                          (project_segment(project_id) + "-" + draft_id(service, project_id));
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(internal_error("创建图谱缓存目录失败：" + error.message()));
  return folder / "knowledgegraph.json";
}

Result<std::string> remote_knowledge_graph(const AppConfig& config, bool refresh) {
  auto project = require_remote_config(config);
  if (!project) return fail(project.error());
  const std::string service = join_remote_url(config.remote.base_url, "");
  auto fetched = fetch_checked_graph(config, *project);
  if (fetched) {
    auto cache = graph_cache_path(service, *project);
    if (!cache) return fail(cache.error());
    if (const auto error = write_file_atomically(*cache, fetched->text)) {
      return fail(internal_error("写入图谱缓存失败：" + error.message()));
    }
    return std::move(fetched->compact);
  }
  if (refresh) return fail(fetched.error());
  const auto cache = graph_cache_path(service, *project);
  std::string text;
  if (!cache || read_file(*cache, text, kMaxGraphBytes)) return fail(fetched.error());
  auto cached = compact_json_text(text);
  if (!cached) return fail(fetched.error());
  return std::move(*cached);
}

}  // namespace brenlo
