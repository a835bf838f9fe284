// The platform backend: the one part of the shell that touches GTK and WebKit (gtk_backend.cpp).
// The platform-neutral core (IPC routing, built-in commands, events, permissions, the scheme
// table) calls these; the backend calls back into the core through window_events.h and
// ipc_router.h.
//
// Every function here runs on the GTK main thread, except post_to_main_thread and
// on_main_thread, which any thread may call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_error.h"
#include "lib/shell_services.h"
#include "platform/unique_fd.h"
#include "shell/app_context_record.h"
#include "shell/window_options.h"

namespace brenlo::shell {

struct BackendOptions {
  bool automation = false;  // accept a WebDriver session (the program was started with --automation)
};

// Opens the display, sets up the web context (data folder, application scheme, automation, the web
// processes' memory limit) and creates the configured main window. A page whose web process ends
// (past the limit, or for any other reason) is loaded again where it was, with "restored=memory"
// or "restored=ended" in its address's query, a few times a minute at most. SIGTERM, SIGINT and
// SIGHUP close every window. Fails with the platform's description of the problem.
Result<void> start_backend(const ShellAppContext& context, const BackendOptions& options);

// Runs the event loop: `on_start` once when the loop starts, then until the last window has gone.
// Then releases the web engine and runs the loop on until the engine's helper processes have
// ended, having written what the pages stored (local storage). A web process still running 1 s
// after the release is ended, and so is any helper still running after 10 s: none outlives the
// program. Windows cannot be created any more.
void run_backend_loop(std::function<void()> on_start);

// Queues `task` for the main thread; tasks run in the order they were queued.
void post_to_main_thread(std::function<void()> task);
bool on_main_thread();

Result<void> create_window(const WindowOptions& options);
bool window_exists(std::string_view label);
std::vector<std::string> window_labels();

// Window actions; each is an error only when there is no such window.
Result<void> show_window(std::string_view label);  // leaves the minimized state, shows, focuses
Result<void> focus_window(std::string_view label);
Result<void> minimize_window(std::string_view label);
Result<void> toggle_maximize_window(std::string_view label);
Result<bool> window_is_maximized(std::string_view label);
// Hands a move of the window to the window manager, from the last mouse press in the window;
// nothing happens when that press has already been released.
Result<void> start_dragging_window(std::string_view label);
Result<void> destroy_window(std::string_view label);
Result<void> evaluate_script(std::string_view label, std::string_view script);
// As evaluate_script; `ran` is called once on the main thread: true when the page has run the
// script (a script that threw counts as run), false when it could not (its web process has gone,
// or the window was destroyed first). A page that hangs never calls it: callers bound their wait.
Result<void> evaluate_script_answered(std::string_view label, std::string_view script, std::function<void(bool ran)> ran);
// Runs `task` on the main thread once `milliseconds` have passed.
void run_on_main_thread_after(unsigned milliseconds, std::function<void()> task);
// Sends the page of window `label` the sealed memory file `memory` of `length` bytes as the answer
// to its request `request` (shell/shared_bytes.h). An error, and nothing sent, when there
// is no such window or its page is not on the application's origin.
Result<void> send_memory_to_page(std::string_view label, std::uint64_t request, UniqueFd memory, std::uint64_t length);

// Native dialogs over the main window. `done` runs on the main thread with the answer.
void run_file_dialog(const FileDialogRequest& request, std::function<void(std::optional<std::string>)> done);
void run_message_dialog(std::string_view message, bool ask, std::function<void(bool accepted)> done);

// Hands an address to the system's default handler for it (no shell involved).
Result<void> launch_default_handler(std::string_view uri);

}  // namespace brenlo::shell
