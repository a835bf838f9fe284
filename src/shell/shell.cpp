/*
 * Wraps window operations as services callable from worker threads by posting the work to the main
 * thread. Services that return nothing come back once the task is posted; those with a result
 * block until it is ready. start_shell publishes the services and the shared state before it
 * starts the backend, and run_shell then enters the event loop.
 */
#include "shell/shell.h"

#include <future>
#include <memory>

#include "shell/opener.h"
#include "shell/shell_state.h"
#include "shell/window_events.h"

namespace brenlo::shell {
namespace {

// Runs `work` on the main thread and waits for its result (at once when already there).
template <typename Work>
auto on_main_and_wait(Work work) -> std::invoke_result_t<Work> {
  // Posting and then waiting on the main thread would block the very thread that has to run the
  // task.
  if (on_main_thread()) return work();
  // Shared because a packaged_task cannot be copied with the posted lambda; an exception thrown by
  // `work` is stored in it and rethrown to the caller by get().
  auto task = std::make_shared<std::packaged_task<std::invoke_result_t<Work>()>>(std::move(work));
  auto result = task->get_future();
  post_to_main_thread([task] { (*task)(); });
  return result.get();
}

std::optional<std::string> file_dialog_from_worker(const FileDialogRequest& request) {
  if (on_main_thread()) return std::nullopt;  // waiting here would block the dialog itself
  // The posted task may finish before the user has chosen, so the callback keeps the promise alive
  // by itself.
  auto chosen = std::make_shared<std::promise<std::optional<std::string>>>();
  auto answer = chosen->get_future();
  post_to_main_thread([request, chosen] {
    run_file_dialog(request, [chosen](std::optional<std::string> path) { chosen->set_value(std::move(path)); });
  });
  return answer.get();
}

ShellServices make_services() {
  ShellServices services;
  services.emit_to_all = [](std::string_view event, const Json& payload) {
    // The name is copied because its view may no longer be valid once the task runs.
    post_to_main_thread([event = std::string(event), payload] { emit_event(event, payload, std::nullopt); });
  };
  services.emit_to_label = [](std::string_view label, std::string_view event, const Json& payload) {
    post_to_main_thread([label = std::string(label), event = std::string(event), payload] {
      emit_event(event, payload, label);
    });
  };
  services.window_labels = [] { return on_main_and_wait([] { return window_labels(); }); };
  services.show_window = [](std::string_view label) {
    post_to_main_thread([label = std::string(label)] { (void)show_window(label); });
  };
  // Goes through the pages' close request, so a page watching it may keep the window open;
  // destroy_window below skips that question.
  services.close_window = [](std::string_view label) {
    post_to_main_thread([label = std::string(label)] { handle_close_request(label); });
  };
  services.destroy_window = [](std::string_view label) {
    post_to_main_thread([label = std::string(label)] { (void)destroy_window(label); });
  };
  services.evaluate_script = [](std::string_view label, std::string script) {
    return on_main_and_wait([label = std::string(label), script = std::move(script)] {
      return evaluate_script(label, script);
    });
  };
  services.run_file_dialog = file_dialog_from_worker;
  services.open_url = [](std::string_view url) {
    return on_main_and_wait([url = std::string(url)] { return open_url(url); });
  };
  services.open_path = [](std::string_view path) {
    return on_main_and_wait([path = std::string(path)] { return open_path(path); });
  };
  return services;
}

}  // namespace

ShellState& shell_state() {
  static ShellState& state = *new ShellState;  // never destroyed: threads may outlive main()
  return state;
}

Result<void> start_shell(AppContext& app, ShellAppContext context, const BackendOptions& options) {
  ShellState& state = shell_state();
  state.app = &app;
  state.context = new ShellAppContext(std::move(context));  // kept for the life of the process
  static ShellServices& services = *new ShellServices(make_services());
  app.shell = &services;
  return start_backend(*state.context, options);
}

void run_shell(std::function<void()> on_start) { run_backend_loop(std::move(on_start)); }

}  // namespace brenlo::shell
