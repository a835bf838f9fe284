/*
 * Carries the start-up from the splash to the main window through the flags of one SplashState,
 * which commands, the warm-up, the timer thread and the fallback thread set and test. The page and
 * the warm-up test the closing rule as soon as they set their flag, while the main UI's signal
 * starts the timer, which tests it after showing the main window. Steps that may run only once are
 * guarded by call_once or by an exchange whose old value lets a single caller through.
 */
#include "splash/splash.h"

#include <thread>

#include "ai_state/app_context.h"
#include "lib/dispatch.h"

namespace brenlo {
namespace {

// Must equal the label given in splash_window_options, or show and close requests would name
// another window.
constexpr std::string_view kSplashLabel = "splash";
constexpr std::string_view kMainLabel = "main";

void close_if_allowed(SplashState& state, ShellServices& shell) {
  if (splash_may_close(state)) close_splash_window(state, shell);
}

// Waits out the minimum splash time, then up to the warm-up wait for the warm-up (setting its
// flag itself when the wait runs out), shows the main window and closes the splash if it may.
void run_splash_timer(SplashState& state, ShellServices& shell) {
  const SplashTimings& timings = state.timings;
  // The flag is tested before the time is read, because the time means nothing until setup has
  // recorded it. If the main UI is ready 900 ms after setup began, 300 ms of the 1200 remain; a
  // moment already past does not wait.
  if (state.setup_started.load()) std::this_thread::sleep_until(state.setup_started_at + timings.minimum_splash);
  else std::this_thread::sleep_for(timings.minimum_splash);

  const auto deadline = std::chrono::steady_clock::now() + timings.warmup_wait;
  while (!state.warmup_done.load()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // Setting the flag here lets the closing rule hold although the warm-up is still running.
      state.warmup_done.exchange(true);
      break;
    }
    std::this_thread::sleep_for(timings.warmup_poll);
  }
  show_main_window(state, shell);
  std::this_thread::sleep_for(timings.show_to_close);
  // If the splash page is not ready yet, nothing closes here; splash_page_ready tests the rule
  // again later.
  close_if_allowed(state, shell);
}

}  // namespace

SplashState& process_splash_state() {
  // Allocated and never freed, so detached threads can still use it while static objects are
  // destroyed at exit.
  static SplashState& state = *new SplashState;
  return state;
}

void record_setup_start(SplashState& state) {
  std::call_once(state.setup_started_once, [&state] {
    // Written before the flag is set: a thread that sees setup_started true also sees this time.
    state.setup_started_at = std::chrono::steady_clock::now();
    state.setup_started.exchange(true);
  });
}

void show_main_window(SplashState& state, ShellServices& shell) {
  if (!state.main_shown.exchange(true)) shell.show_window(kMainLabel);
}

bool splash_may_close(const SplashState& state) {
  return state.page_ready.load() && state.main_ui_ready.load() && state.warmup_done.load();
}

void close_splash_window(SplashState& state, ShellServices& shell) {
  if (state.closing.exchange(true)) return;
  shell.emit_to_all("splash:close", Json(nullptr));
  std::thread([&state, &shell] {
    std::this_thread::sleep_for(state.timings.close_delay);
    shell.close_window(kSplashLabel);
  }).detach();
}

void splash_page_ready(SplashState& state, ShellServices& shell) {
  state.page_ready.exchange(true);
  shell.show_window(kSplashLabel);
  close_if_allowed(state, shell);
}

void main_ui_ready(SplashState& state, ShellServices& shell) {
  state.main_ui_ready.exchange(true);
  if (!state.timer_started.exchange(true)) {
    std::thread([&state, &shell] { run_splash_timer(state, shell); }).detach();
  }
}

void warmup_finished(SplashState& state, ShellServices& shell) {
  state.warmup_done.exchange(true);
  close_if_allowed(state, shell);
}

void start_splash_fallback(SplashState& state, ShellServices& shell) {
  std::thread([&state, &shell] {
    // Skips splash_may_close, so a page that never reports cannot hold up the start.
    std::this_thread::sleep_for(state.timings.fallback);
    show_main_window(state, shell);
    close_splash_window(state, shell);
  }).detach();
}

void bind_splash_commands() {
  bind_command("splash_ready", [](CommandCall& call) -> Result<Json> {
    if (call.app.shell != nullptr) splash_page_ready(process_splash_state(), *call.app.shell);
    return Json(nullptr);
  });
  bind_command("close_splash", [](CommandCall& call) -> Result<Json> {
    if (call.app.shell != nullptr) main_ui_ready(process_splash_state(), *call.app.shell);
    return Json(nullptr);
  });
}

}  // namespace brenlo
