// The window side of the program as commands see it: events to windows, window control, native
// dialogs and the system's opener. The shell fills the table at start-up.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_error.h"
#include "lib/json.h"

namespace brenlo {

enum class FileDialogKind { OpenFile, OpenFolder, SaveFile };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::OpenFile;
  std::string title;
  std::string filter_name;              // shown beside the filter; unused without extensions
  std::vector<std::string> extensions;  // without the dot; empty means every file
  std::string default_name;             // suggested file name of a save dialog
};

// The window side of the program. Every member may be called from any thread: calls made off the
// GTK main thread are carried over to it. Members that answer wait for the main thread; the others
// only queue their request, so a failure after queuing is dropped.
struct ShellServices {
  // Sends an event with a JSON payload to every window's listeners.
  std::function<void(std::string_view event, const Json& payload)> emit_to_all;
  // Sends an event to the listeners of the window with this label only.
  std::function<void(std::string_view label, std::string_view event, const Json& payload)> emit_to_label;

  // Labels of the open windows.
  std::function<std::vector<std::string>()> window_labels;
  // Leaves the minimized state, shows and focuses the window; a missing window is skipped.
  std::function<void(std::string_view label)> show_window;
  // Asks the window to close, as its own close button would; a missing window is skipped.
  std::function<void(std::string_view label)> close_window;
  // Destroys the window at once, without asking its close handlers.
  std::function<void(std::string_view label)> destroy_window;
  // Hands a script to the window's page to run; does not wait for it. Fails when there is no
  // window with that label.
  std::function<Result<void>(std::string_view label, std::string script)> evaluate_script;

  // Runs a native file dialog over the main window and waits for the user. Nullopt on cancel.
  // Must not be called on the GTK main thread (it would wait for itself); commands call it from
  // the blocking pool.
  std::function<std::optional<std::string>(const FileDialogRequest& request)> run_file_dialog;

  // Opens an http, https, mailto or tel address with the system's default handler; any other
  // scheme is refused. Never runs a shell. A launch failure is an internal error whose `message`
  // is the platform's own text.
  std::function<Result<void>(std::string_view url)> open_url;
  // Opens an existing local file (absolute path) with the system's default application for its
  // type; failures as for open_url.
  std::function<Result<void>(std::string_view path)> open_path;
};

}  // namespace brenlo
