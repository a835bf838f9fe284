#include "commands/remote.h"

#include <chrono>

#include "commands/remote_graph.h"
#include "config/app_config.h"
#include "lib/dispatch.h"
#include "lib/runtime.h"
#include "remote/remote_client.h"
#include "remote/remote_files.h"

namespace brenlo {
namespace {

Json check_connection() {
  const AppConfig config = load_app_config();
  const auto started = std::chrono::steady_clock::now();
  const auto reply = fetch_remote_text(config, {"GET", "/api/v1/health", {}, {}, {}}, "health");
  const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  Json out = Json::object();
  out["ok"] = reply.has_value();
  out["latency_ms"] = static_cast<std::uint64_t>(latency.count());
  out["message"] = reply ? std::string("远程服务已连接") : render_app_error(reply.error());
  return out;
}

Result<Json> list_files(CommandCall& call, ExtensionList extensions) {
  const auto root = call.args.opt_text("root");
  const bool recursive = call.args.opt_flag("recursive").value_or(true);
  const auto limit = call.args.opt_count("limit");
  return run_blocking([&]() -> Result<Json> {
    const AppConfig config = load_app_config();
    auto project = require_remote_config(config);
    if (!project) return fail(project.error());
    auto entries = list_project_files(config, *project, root, recursive, limit, extensions);
    if (!entries) return fail(entries.error());
    Json out = Json::array();
    for (const RemoteFileEntry& entry : *entries) out.push_back(to_json(entry));
    return out;
  });
}

Result<Json> read_file(const std::string& path) {
  const AppConfig config = load_app_config();
  auto project = require_remote_config(config);
  if (!project) return fail(project.error());
  auto content = read_remote_file(config, *project, path);
  if (!content) return fail(content.error());
  const std::size_t slash = path.rfind('/');
  Json out = Json::object();
  out["path"] = path;
  out["name"] = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t size = content->size();
  out["content"] = std::move(*content);
  out["size"] = size;
  out["modified_at"] = nullptr;
  return out;
}

Result<Json> write_file(const std::string& path, const std::string& content) {
  const AppConfig config = load_app_config();
  auto project = require_remote_config(config);
  if (!project) return fail(project.error());
  auto written = write_remote_file(config, *project, path, content);
  if (!written) return fail(written.error());
  return to_json(*written);
}

}  // namespace

void bind_remote_commands() {
  bind_command("check_remote_connection", [](CommandCall&) -> Result<Json> { return run_blocking(check_connection); });
  bind_command("remote_list_files", [](CommandCall& call) { return list_files(call, kMarkdownExtensions); });
  bind_command("remote_list_km_files", [](CommandCall& call) { return list_files(call, kMindmapExtensions); });
  bind_command("remote_knowledge_graph", [](CommandCall& call) -> Result<Json> {
    return run_blocking([refresh = call.args.opt_flag("refresh").value_or(false)] {
      return remote_knowledge_graph(load_app_config(), refresh);
    });
  });
  bind_command("remote_read_file", [](CommandCall& call) -> Result<Json> {
    return run_blocking([path = call.args.text("path")] { return read_file(path); });
  });
  bind_command("remote_write_file", [](CommandCall& call) -> Result<Json> {
    return run_blocking([path = call.args.text("path"), content = call.args.text("content")] {
      return write_file(path, content);
    });
  });
}

}  // namespace brenlo
