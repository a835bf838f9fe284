/*
 * Runs the native file dialogs and turns each choice into a path grant. A command builds a dialog
 * request and names the access kinds for its purpose; pick_path shows the dialog, checks a
 * repository root, grants the path and returns it, and reply() turns the outcome into JSON. Names
 * proposed for saving are first reduced to a bare file name.
 */
#include "commands/path_dialog.h"

#include <initializer_list>

#include "commands/fs.h"
#include "commands/fs_names.h"
#include "lib/dispatch.h"
#include "lib/runtime.h"
#include "lib/text.h"
#include "path_guard/path_guard.h"
#include "remote/shared_transfer.h"

namespace brenlo {
namespace {

using enum PathAccess;

// What the chosen path may be used for afterwards, by purpose.
constexpr std::initializer_list<PathAccess> kOpenDocument = {Read, Write, Rename, Delete};
constexpr std::initializer_list<PathAccess> kUploadFile = {Read, Upload};
// A folder upload has to enumerate its files as well as read them, hence ListDirectory.
constexpr std::initializer_list<PathAccess> kUploadFolder = {Read, Upload, ListDirectory};
constexpr std::initializer_list<PathAccess> kSaveFile = {Read, Write};
// pick_path recognises the root picker by this exact list, SelectRoot alone. Adding a second kind
// here would skip the root validation and change the error prefix.
constexpr std::initializer_list<PathAccess> kRepositoryRoot = {SelectRoot};

constexpr std::string_view kFileDialogFailure = "打开文件对话框失败：";
constexpr std::string_view kFolderPickerFailure = "打开目录选择器失败：";

// The save dialog offers the types a shared document may be saved as.
const std::vector<std::string> kSharedDocumentSaveTypes(kSharedDocumentExtensions.begin(),
                                                        kSharedDocumentExtensions.end());

// Without a filter name and extensions the request carries no filter, as for the upload dialogs.
// The last field, the proposed file name, is left empty since nothing is being saved.
FileDialogRequest open_dialog(FileDialogKind kind, std::string title, std::string filter_name = "",
                              std::vector<std::string> extensions = {}) {
  return {kind, std::move(title), std::move(filter_name), std::move(extensions), ""};
}

FileDialogRequest save_dialog(std::string title, std::string filter_name, std::vector<std::string> extensions,
                              std::string_view default_name) {
  return {FileDialogKind::SaveFile, std::move(title), std::move(filter_name), std::move(extensions),
          save_dialog_file_name(default_name)};
}

// Shows the dialog on the blocking pool and grants the chosen path; nullopt when cancelled.
// A repository root must first pass the root rules, and is granted nothing when it fails them.
Result<std::optional<std::string>> pick_path(AppContext& app, const FileDialogRequest& request,
                                             std::initializer_list<PathAccess> kinds) {
  const bool root_picker = kinds.size() == 1 && *kinds.begin() == SelectRoot;
  const std::string_view failure = root_picker ? kFolderPickerFailure : kFileDialogFailure;
  // Tested before going to the pool: a program without a shell, or a shell without a dialog
  // function, gets an error instead of a null that would look like a cancelled dialog.
  if (app.shell == nullptr || !app.shell->run_file_dialog) {
    return fail(internal_error(std::string(failure) + "没有可以显示对话框的窗口"));
  }
  // The references captured here stay valid because run_blocking returns only once the dialog has
  // been answered.
  const std::optional<std::string> chosen =
      run_blocking([&app, &request] { return app.shell->run_file_dialog(request); });
  if (!chosen) return std::nullopt;

  // The path must be valid UTF-8 to travel as JSON. Validation, grant and reply all use this
  // converted text, so the path the page sends back is the one that was granted.
  const std::string path = utf8_lossy(*chosen);
  if (root_picker) {
    if (auto root = validate_repository_root(path); !root) return fail(root.error());
  }
  if (auto granted = grant_user_path(path, kinds); !granted) return fail(granted.error());
  return path;
}

// Keeps three outcomes apart: an error, a cancelled dialog (null) and a chosen path (a string).
Result<Json> reply(const Result<std::optional<std::string>>& picked) {
  if (!picked) return fail(picked.error());
  return *picked ? Json(**picked) : Json(nullptr);
}

// The name's last component with either separator counting; empty when it is a parent step.
std::string_view last_component(std::string_view name) {
  // A drive prefix need not be followed by a separator: "C:report.md" would otherwise keep its
  // colon and become the proposed name. Here it gives "report.md".
  if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    name.remove_prefix(2);
  }
  std::string_view last;
  while (!name.empty()) {
    const std::size_t cut = name.find_first_of("/\\");
    const std::string_view piece = name.substr(0, cut);
    name = cut == std::string_view::npos ? std::string_view() : name.substr(cut + 1);
    // Empty pieces and "." are passed over, so trailing separators do not hide the name:
    // "docs\a.md/" gives "a.md" and "docs/./" gives "docs". A ".." is kept as the last piece, so
    // "docs/.." ends as empty rather than as "docs".
    if (!piece.empty() && piece != ".") last = piece;
  }
  return last == ".." ? std::string_view() : last;
}

}  // namespace

// The dot names are tested again after trimming, because a component such as " .. " is not equal
// to ".." in last_component and becomes so only here. The trimmed view points into the caller's
// text, so the result is copied out.
std::string save_dialog_file_name(std::string_view name) {
  const std::string_view file = trim_unicode(last_component(name));
  if (file.empty() || file == "." || file == "..") return "document";
  return std::string(file);
}

Result<std::optional<std::string>> choose_save_path(AppContext& app, std::string_view default_name,
                                                    const std::vector<std::string>& extensions) {
  return pick_path(app, save_dialog("保存文件", "文件", extensions, default_name), kSaveFile);
}

void bind_path_dialog_commands() {
  bind_command("pick_document_file", [](CommandCall& call) -> Result<Json> {
    const std::vector<std::string> documents(kDocumentExtensions.begin(), kDocumentExtensions.end());
    return reply(pick_path(call.app, open_dialog(FileDialogKind::OpenFile, "打开文档", "文档", documents),
                           kOpenDocument));
  });
  bind_command("pick_upload_file", [](CommandCall& call) -> Result<Json> {
    return reply(pick_path(call.app, open_dialog(FileDialogKind::OpenFile, "选择要上传的文件"), kUploadFile));
  });
  bind_command("pick_upload_directory", [](CommandCall& call) -> Result<Json> {
    return reply(pick_path(call.app, open_dialog(FileDialogKind::OpenFolder, "选择批量上传目录"), kUploadFolder));
  });
  bind_command("pick_save_path", [](CommandCall& call) -> Result<Json> {
    // The extensions come from the caller here, whereas the shared download dialog below offers a
    // fixed list.
    return reply(choose_save_path(call.app, call.args.text("defaultName"), call.args.texts("extensions")));
  });
  bind_command("pick_shared_download_path", [](CommandCall& call) -> Result<Json> {
    const auto request = save_dialog("保存共享文档", "共享文档", kSharedDocumentSaveTypes, call.args.text("defaultName"));
    return reply(pick_path(call.app, request, kSaveFile));
  });
  bind_command("pick_directory", [](CommandCall& call) -> Result<Json> {
    // Passing kRepositoryRoot is what makes pick_path apply the root rules before it grants
    // anything.
    return reply(pick_path(call.app, open_dialog(FileDialogKind::OpenFolder, "选择资料根目录"), kRepositoryRoot));
  });
}

}  // namespace brenlo
