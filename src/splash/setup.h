// The setup step: run once on the main thread when the shell's event loop starts. It puts the
// splash window in front of the hidden main window, starts the splash fallback and the search
// index warm-up, and performs the back end's one-time initialisations: the PDF engine's folder,
// the first repository of a fresh configuration, the UI language, the path guard's readiness and
// the search service's hooks. It never fails.
//
// Order: everything a thread reading the repositories depends on (the configuration's first
// repository, the UI language, the path guard) is done before the warm-up thread starts, so the
// warm-up never finds the guard without its repositories.
#pragma once

#include <functional>

#include "ai_state/app_context.h"
#include "splash/splash.h"

namespace brenlo {

// What the search subsystem gives the start-up. Either member may be empty: without a warm-up,
// the splash closes through its fallback.
struct SearchStartupHooks {
  // Brings the local index of the offline root up to date (notes, then mind maps, within its own
  // time budget) and returns when that work has ended, in any way. Runs on a thread of its own.
  std::function<void(AppContext& app)> run_index_warmup;
  // Creates the search index registry (which starts its maintenance thread) and hands the search
  // service the application and its two callbacks. Runs on the main thread, once.
  std::function<void(AppContext& app)> start_search_services;
};

struct SetupEnvironment {
  // Creates the hidden splash window; false when it cannot be made.
  std::function<bool()> create_splash_window;
  SearchStartupHooks search;
};

// app.shell must be set. `splash` must outlive the threads started on it.
void setup_app(AppContext& app, SplashState& splash, const SetupEnvironment& environment);

// The environment of the desktop program: the shell's splash window and the given search hooks.
SetupEnvironment desktop_setup_environment(SearchStartupHooks search);

}  // namespace brenlo
