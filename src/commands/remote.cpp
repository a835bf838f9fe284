/*
 * Answers the remote repository commands by pairing the stored configuration with calls to the
 * remote client. Arguments are taken from the call first; the work then runs on the blocking pool,
 * where the configuration is loaded and, for project commands, the configured project is required
 * before any request is made. Small results are built as JSON values, while listings and the graph
 * pass through as finished JSON text.
 */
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

// A failed request is a normal result here: ok is false and message holds the rendered error, so
// the command itself does not fail. The latency is measured in both cases, on the steady clock so
// that a change of the system time cannot distort it. The configuration is loaded before the clock
// starts and does not count.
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

// The reply is written straight from the entries: a listing may hold a million of them.
Result<IpcReply> list_files(CommandCall& call, ExtensionList extensions) {
  // Absent options have meanings of their own: recursive becomes true, while root and limit are
  // handed on unset for the listing to interpret.
  const auto root = call.args.opt_text("root");
  const bool recursive = call.args.opt_flag("recursive").value_or(true);
  const auto limit = call.args.opt_count("limit");
  // Capturing by reference is sound because run_blocking hands back the result, so these locals
  // outlive the closure.
  return run_blocking([&]() -> Result<IpcReply> {
    const AppConfig config = load_app_config();
    auto project = require_remote_config(config);
    if (!project) return fail(project.error());
    auto listing = list_project_files_json(config, *project, root, recursive, limit, extensions);
    if (!listing) return fail(listing.error());
    return IpcReply{.ok = true, .json = std::move(*listing)};
  });
}

// The reply repeats the requested path and derives the name from it: "docs/a.md" gives "a.md", and
// a path without a slash is its own name.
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
  // Taken before the content is moved into the reply; afterwards the size would no longer be that
  // of the file.
  const std::size_t size = content->size();
  out["content"] = std::move(*content);
  out["size"] = size;
  // The field is present but always null, since the read yields only the content.
  out["modified_at"] = nullptr;
  return out;
}

// Answers with the JSON form of what write_remote_file returned, not with the content that was
// sent.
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
  bind_reply_command("remote_list_files", [](CommandCall& call) { return list_files(call, kMarkdownExtensions); });
  // The same listing as above; only the set of accepted extensions differs.
  bind_reply_command("remote_list_km_files", [](CommandCall& call) { return list_files(call, kMindmapExtensions); });
  // The graph is answered as the compact text it was read into, never as a parsed value.
  bind_reply_command("remote_knowledge_graph", [](CommandCall& call) -> Result<IpcReply> {
    // When refresh is absent it counts as false, which lets the cached graph answer if the fetch
    // fails. With true, that failure is reported.
    return run_blocking([refresh = call.args.opt_flag("refresh").value_or(false)]() -> Result<IpcReply> {
      auto graph = remote_knowledge_graph(load_app_config(), refresh);
      if (!graph) return fail(std::move(graph.error()));
      return IpcReply{.ok = true, .json = std::move(*graph)};
    });
  });
  bind_command("remote_read_file", [](CommandCall& call) -> Result<Json> {
    return run_blocking([path = call.args.text("path")] { return read_file(path); });
  });
  bind_command("remote_write_file", [](CommandCall& call) -> Result<Json> {
    // Path and content are copied into the closure, which then owns them for the whole request.
    return run_blocking([path = call.args.text("path"), content = call.args.text("content")] {
      return write_file(path, content);
    });
  });
}

}  // namespace brenlo
