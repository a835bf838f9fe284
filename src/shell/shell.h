// The desktop shell as the program starts it: one context, one set of services, one event loop.
//
//   auto context = build_app_context(embedded_table());      // any thread
//   start_shell(app, std::move(*context), {automation});     // main thread: display, main window
//   run_shell([&] { setup_app(...); });                      // main thread, until the last window
//                                                            // has closed and the engine has ended
#pragma once

#include <functional>

#include "ai_state/app_context.h"
#include "lib/app_error.h"
#include "shell/app_context_record.h"
#include "shell/backend.h"

namespace brenlo::shell {

// Starts the backend with the context (kept until the process ends) and makes the shell's
// services reachable through app.shell. Fails when the platform cannot start (no display).
Result<void> start_shell(AppContext& app, ShellAppContext context, const BackendOptions& options);

// Runs `on_start` once on the main thread when the event loop starts, then the loop until the
// last window has closed and the web engine has written what the pages stored (bounded in time:
// see run_backend_loop).
void run_shell(std::function<void()> on_start);

}  // namespace brenlo::shell
