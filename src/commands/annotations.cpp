/*
 * Carries annotations between the remote service, a file the user picks and an open annotation
 * window. Each command reads its arguments from the call and hands them to one function here,
 * which turns the outcome into JSON, with null where there is nothing to report. Remote and file
 * work goes through run_blocking, while the path dialog and the script call are made directly from
 * the command. No state is kept between calls: the configuration is loaded anew for each load and
 * save.
 */
#include "commands/annotations.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "ai_state/app_context.h"
#include "commands/path_dialog.h"
#include "config/app_config.h"
#include "lib/dispatch.h"
#include "lib/runtime.h"
#include "path_guard/path_guard.h"
#include "platform/atomic_file.h"
#include "remote/shared_annotations.h"

namespace brenlo {
namespace {

// The page registers this function while it has changes to save; a page without it ignores the call.
constexpr std::string_view kFlushScript =
    "window.__BRENLO_FLUSH_ANNOTATIONS__ ? window.__BRENLO_FLUSH_ANNOTATIONS__() : undefined";

// One list serves both the dialog's extensions and the path check before the write, so the two
// cannot drift apart.
constexpr std::array<std::string_view, 1> kExportExtensions = {"json"};

Result<Json> load_annotations(const std::string& furl, const std::string& filename) {
  const AppConfig config = load_app_config();
  // The annotation endpoints carry no project, but a service without one is not set up.
  if (auto project = require_remote_config(config); !project) return fail(project.error());
  // Two layers: the outer result tells whether the request failed, the inner optional whether a
  // set came back. An empty optional becomes null, not an error.
  auto set = load_shared_annotations(config, furl, filename);
  if (!set) return fail(set.error());
  return *set ? to_json(**set) : Json(nullptr);
}

Result<Json> save_annotations(const std::string& furl, const std::string& filename, const std::string& annotations) {
  const AppConfig config = load_app_config();
  if (auto project = require_remote_config(config); !project) return fail(project.error());
  if (auto saved = save_shared_annotations(config, furl, filename, annotations); !saved) return fail(saved.error());
  return Json(nullptr);
}

// Replaces the file as a whole, so a failed write leaves whatever stood there before untouched.
Result<void> write_annotation_file(const std::string& path, const std::string& content) {
  // The write below goes to the path this check answers, not to the text passed in.
  auto target = ensure_path_allowed(path, PathAccess::Write, kExportExtensions);
  if (!target) return fail(target.error());
  if (const std::error_code error = write_file_atomically(*target, content)) {
    return fail(internal_error("写入批注文件失败：" + error.message()));
  }
  return {};
}

Result<Json> export_annotations(AppContext& app, const std::string& file_name, const std::string& content) {
  const std::vector<std::string> extensions(kExportExtensions.begin(), kExportExtensions.end());
  auto chosen = choose_save_path(app, file_name, extensions);
  if (!chosen) return fail(chosen.error());
  // Ending the dialog without a path is not an error; null tells the page that nothing was
  // written, where a finished export answers the path.
  if (!*chosen) return Json(nullptr);
  const std::string& path = **chosen;
  if (auto written = run_blocking([&] { return write_annotation_file(path, content); }); !written) {
    return fail(written.error());
  }
  return Json(path);
}

// A missing shell, or one lacking either function, counts as having no such window. The caller
// relies on this: it calls evaluate_script without a test of its own, and an empty std::function
// would throw.
bool window_is_open(const ShellServices* shell, const std::string& label) {
  if (shell == nullptr || !shell->window_labels || !shell->evaluate_script) return false;
  const std::vector<std::string> labels = shell->window_labels();
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// Only hands the script over: the page saves on its own time, and the caller waits for it.
Result<Json> flush_annotations(AppContext& app, const std::string& label) {
  if (!window_is_open(app.shell, label)) return fail(internal_error("批注窗口不存在：" + label));
  if (auto handed = app.shell->evaluate_script(label, std::string(kFlushScript)); !handed) {
    return fail(internal_error("触发批注保存失败：" + handed.error().message));
  }
  return Json(nullptr);
}

}  // namespace

void bind_annotation_commands() {
  bind_command("shared_annot_load", [](CommandCall& call) -> Result<Json> {
    // The arguments are captured by value, so the blocking work holds its own copies and does not
    // reach back into the call.
    return run_blocking([furl = call.args.text("furl"), filename = call.args.text("filename")] {
      return load_annotations(furl, filename);
    });
  });
  bind_command("shared_annot_save", [](CommandCall& call) -> Result<Json> {
    return run_blocking([furl = call.args.text("furl"), filename = call.args.text("filename"),
                         annotations = call.args.text("annotations")] {
      return save_annotations(furl, filename, annotations);
    });
  });
  bind_command("export_annotations_to_file", [](CommandCall& call) -> Result<Json> {
    return export_annotations(call.app, call.args.text("fileName"), call.args.text("content"));
  });
  bind_command("flush_pdf_annotations", [](CommandCall& call) -> Result<Json> {
    return flush_annotations(call.app, call.args.text("label"));
  });
}

}  // namespace brenlo
