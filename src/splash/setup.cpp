#include "splash/setup.h"

#include <filesystem>
#include <thread>

#include "config/backend_start.h"
#include "convert/pdf/pdf_engine_loader.h"
#include "path_guard/path_guard.h"
#include "shell/app_origin.h"
#include "shell/backend.h"

namespace brenlo {
namespace {

// The splash window: hidden until its page reports ready, frameless, fixed, always on top, off
// the taskbar, with a transparent webview background so that the page can round its corners.
shell::WindowOptions splash_window_options() {
  shell::WindowOptions splash;
  splash.label = "splash";
  splash.url = shell::app_url("splash.html?version=" BRENLO_VERSION);
  splash.title = "Brenlo";
  splash.width = 440;
  splash.height = 300;
  splash.center = true;
  splash.visible = false;
  splash.decorations = false;
  splash.resizable = false;
  splash.minimizable = false;
  splash.maximizable = false;
  splash.always_on_top = true;
  splash.skip_taskbar = true;
  splash.transparent_background = true;
  return splash;
}

// The folder the PDF engine is looked for in: the executable's own.
void record_pdf_engine_dir() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) set_pdf_engine_dir(executable.parent_path());
}

void start_index_warmup(AppContext& app, SplashState& splash, const SearchStartupHooks& search) {
  if (!search.run_index_warmup) return;
  std::thread([&app, &splash, warmup = search.run_index_warmup] {
    warmup(app);
    warmup_finished(splash, *app.shell);
  }).detach();
}

}  // namespace

void setup_app(AppContext& app, SplashState& splash, const SetupEnvironment& environment) {
  record_setup_start(splash);
  const bool splash_made = environment.create_splash_window && environment.create_splash_window();
  if (!splash_made) show_main_window(splash, *app.shell);

  record_pdf_engine_dir();
  // The sweep walks the repositories, which may be large: it runs beside the start, on roots
  // settled here.
  std::thread([roots = repository_roots(start_backend_state())] { sweep_repository_temporary_files(roots); })
      .detach();

  if (splash_made) {
    start_splash_fallback(splash, *app.shell);
    start_index_warmup(app, splash, environment.search);
  }
  if (environment.search.start_search_services) environment.search.start_search_services(app);
}

SetupEnvironment desktop_setup_environment(SearchStartupHooks search) {
  return {[] { return shell::create_window(splash_window_options()).has_value(); }, std::move(search)};
}

}  // namespace brenlo
