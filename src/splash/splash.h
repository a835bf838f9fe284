// When the splash window gives way to the main window. The splash may close once three things have
// happened: the splash page has loaded (splash_ready), the main front end has loaded its
// repository list (close_splash) and the search index warm-up has ended. The main window shows no
// earlier than 1.2 s after setup began; a fallback ends the start-up after 10 s whatever happened.
//
// The flags are set with atomic exchanges and never reset; the timer and the closing each run at
// most once. Every operation may be called from any thread and never fails: window requests go
// through the shell's services, which skip windows that are gone.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include "lib/shell_services.h"

namespace brenlo {

struct SplashTimings {
  std::chrono::milliseconds minimum_splash{1200};  // from the setup start to showing the main window
  std::chrono::milliseconds warmup_wait{30000};    // counted from the end of the minimum
  std::chrono::milliseconds warmup_poll{100};
  std::chrono::milliseconds show_to_close{250};    // from showing the main window to closing the splash
  std::chrono::milliseconds fallback{10000};       // from setup to the forced end of the start-up
  std::chrono::milliseconds close_delay{1200};     // from "splash:close" to closing the window
};

// The state must outlive every thread started on it: the process's own is never destroyed.
struct SplashState {
  explicit SplashState(SplashTimings timings = {}) : timings(timings) {}

  const SplashTimings timings;
  std::once_flag setup_started_once;
  std::chrono::steady_clock::time_point setup_started_at;
  std::atomic<bool> setup_started{false};
  std::atomic<bool> page_ready{false};
  std::atomic<bool> main_ui_ready{false};
  std::atomic<bool> warmup_done{false};
  std::atomic<bool> closing{false};
  std::atomic<bool> timer_started{false};
  std::atomic<bool> main_shown{false};
};

SplashState& process_splash_state();

// Records the moment setup began; only the first call counts.
void record_setup_start(SplashState& state);

// Shows the main window the first time only: showing it again would undo a minimize the user
// made meanwhile.
void show_main_window(SplashState& state, ShellServices& shell);

// Page ready, main UI ready and warm-up done, tested in that order.
bool splash_may_close(const SplashState& state);

// Once per state: emits "splash:close" to every window, and closes the window "splash" after the
// close delay (the page normally fades and closes itself first).
void close_splash_window(SplashState& state, ShellServices& shell);

// The body of splash_ready: marks the page ready, shows the splash and closes it if the rule holds.
void splash_page_ready(SplashState& state, ShellServices& shell);

// The body of close_splash: marks the main UI ready and starts the splash timer once.
void main_ui_ready(SplashState& state, ShellServices& shell);

// Called when the index warm-up has ended, in any way: marks it done and closes if the rule holds.
void warmup_finished(SplashState& state, ShellServices& shell);

// Starts the fallback thread: after the fallback time it shows the main window (unless the timer
// already has) and closes the splash, whatever the flags say.
void start_splash_fallback(SplashState& state, ShellServices& shell);

// Binds splash_ready and close_splash to the process's splash state.
void bind_splash_commands();

}  // namespace brenlo
