/*
 * Moves shared documents between the remote project and this machine. The bound commands read
 * their arguments first, then run one blocking task whose steps stop at the first error. Saving
 * goes from target check to download, write and open; the bytes command builds its reply text
 * itself; streaming reports through a callback instead of a return value.
 */
#include "commands/shared_transfer.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "ai_state/app_context.h"
#include "config/app_config.h"
#include "lib/dispatch.h"
#include "lib/runtime.h"
#include "lib/text.h"
#include "remote/shared_transfer.h"

namespace brenlo {
namespace {

// The bytes as a JSON array of numbers, "[]" when empty. Written directly: a document of many
// megabytes would cost far more as a Json value.
std::string byte_list_json(std::string_view bytes) {
  std::string out;
  // Room for the longest case, three digits and a comma per byte plus the brackets. Bytes 255 and
  // 7 reserve 10 characters and write "[255,7]".
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ',';
    // Plain char may be signed, in which case byte 255 would read as -1 and fail both comparisons.
    const auto value = static_cast<unsigned char>(bytes[i]);
    if (value >= 100) out += static_cast<char>('0' + value / 100);
    // Tests the whole value, not the tens digit, so inner zeros survive: 205 writes 2, then 205 /
    // 10 % 10 = 0, then 5, while 7 writes a single digit.
    if (value >= 10) out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
  }
  out += ']';
  return out;
}

Result<std::string> download_configured(std::int64_t doc_id) {
  const AppConfig config = load_app_config();
  auto project = require_remote_config(config);
  if (!project) return fail(project.error());
  return download_shared_document(config, *project, doc_id);
}

// Hands the saved file to the system's default application through the desktop shell.
Result<void> open_saved_document(AppContext& app, std::string_view path) {
  // A missing shell and a shell with no open_path set are answered alike.
  if (app.shell == nullptr || !app.shell->open_path) {
    return fail(internal_error("打开文档失败：没有桌面窗口，无法调用系统默认程序"));
  }
  auto opened = app.shell->open_path(path);
  if (!opened) return fail(internal_error("打开文档失败：" + opened.error().message));
  return {};
}

// The target is checked before the download, so that a refused path costs no transfer.
Result<Json> save_document(AppContext& app, std::int64_t doc_id, const std::string& path) {
  const AppConfig config = load_app_config();
  auto project = require_remote_config(config);
  if (!project) return fail(project.error());
  auto target = shared_document_target(path);
  if (!target) return fail(target.error());
  auto bytes = download_shared_document(config, *project, doc_id);
  if (!bytes) return fail(bytes.error());
  if (auto written = write_shared_document(*target, *bytes); !written) return fail(written.error());
  // The file has been written by now. If opening fails, the command answers that error and this
  // function leaves the file in place.
  const std::string trimmed(trim_unicode(path));
  if (auto opened = open_saved_document(app, trimmed); !opened) return fail(opened.error());
  return Json(trimmed);
}

Result<Json> upload_document(const SharedUpload& upload) {
  const AppConfig config = load_app_config();
  auto project = require_remote_config(config);
  if (!project) return fail(project.error());
  auto reply = upload_shared_document(config, *project, upload);
  if (!reply) return fail(reply.error());
  return Json(std::move(*reply));
}

}  // namespace

void stream_shared_document_bytes(std::int64_t doc_id, DocumentSink sink, std::function<void(Result<void>)> done) {
  // `done` is called on either path, and `sink` is not used if the project is refused. The lambda
  // is mutable because a const capture could not be moved from when the sink is handed on.
  spawn_blocking([doc_id, sink = std::move(sink), done = std::move(done)]() mutable {
    const AppConfig config = load_app_config();
    auto project = require_remote_config(config);
    if (!project) return done(fail(project.error()));
    done(stream_shared_document(config, *project, doc_id, std::move(sink)));
  });
}

void bind_shared_transfer_commands() {
  bind_command("save_shared_document", [](CommandCall& call) -> Result<Json> {
    // `app` is captured by reference while the id and path are held by value, so the context must
    // outlive the task.
    return run_blocking([&app = call.app, doc_id = call.args.integer("docId"), path = call.args.text("path")] {
      return save_document(app, doc_id, path);
    });
  });
  bind_reply_command("shared_document_bytes", [](CommandCall& call) -> Result<IpcReply> {
    auto bytes = run_blocking([doc_id = call.args.integer("docId")] { return download_configured(doc_id); });
    if (!bytes) return fail(bytes.error());
    return IpcReply{true, byte_list_json(*bytes)};
  });
  bind_command("upload_shared_document", [](CommandCall& call) -> Result<Json> {
    // Filled by position, so the order here must follow the member order of SharedUpload.
    SharedUpload upload{call.args.text("filePath"), call.args.text("docName"), call.args.text("category"),
                        call.args.text("docTags"), call.args.text("description")};
    return run_blocking([upload = std::move(upload)] { return upload_document(upload); });
  });
}

}  // namespace brenlo
