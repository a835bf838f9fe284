// The setup step on an isolated configuration folder, with a recording stand-in for the shell.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "config/app_config.h"
#include "fake_shell.h"
#include "lib/ui_language.h"
#include "path_guard/path_guard.h"
#include "splash/setup.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using namespace std::chrono_literals;

// The state is never freed, so background work that still refers to it after a test has ended
// finds it alive.
SplashState& quiet_splash_state() {
  SplashTimings timings;
  timings.fallback = std::chrono::hours(1);  // the tests look at setup, not at the fallback
  return *new SplashState(timings);
}

// Reads the file on disk rather than the program's own view of the configuration, so the tests see
// what was really stored.
Json stored_config(const testing::IsolatedHome& home) {
  std::ifstream file(home.app_dir() / "brenlo-config.json");
  return Json::parse(file);
}

// First in this file on purpose: the path guard's readiness is process-wide and never reset.
TEST(Setup, ThePathGuardCountsTheRepositoriesBeforeTheWarmUpStarts) {
  // The isolated home has to exist before save_app_config runs, so that the test's configuration
  // is written there.
  testing::IsolatedHome home;
  testing::TempDir notes;
  const std::string note = notes.write("a.md", "# a").string();
  AppConfig config;
  config.offline.root_path = notes.path().string();
  ASSERT_TRUE(save_app_config(config).has_value());
  // If the guard already allowed the note here, a 1 from the warm-up would prove nothing about the
  // order inside setup.
  ASSERT_FALSE(ensure_path_allowed(note, PathAccess::Read).has_value())
      << "the guard must not be ready before setup (is another test marking it?)";

  testing::FakeShell& shell = testing::leaked_fake_shell();
  AppContext& app = *new AppContext;
  app.shell = &shell.services();
  // -1 means the warm-up has not run, 0 that it was refused the note, 1 that it was allowed. The
  // counter is leaked because a late warm-up may still write to it.
  auto* warmup_saw_root = new std::atomic<int>(-1);
  SetupEnvironment environment{[] { return true; }, {}};
  // The note and the pointer are captured by value, so the callback uses no local of this test.
  environment.search.run_index_warmup = [note, warmup_saw_root](AppContext&) {
    warmup_saw_root->store(ensure_path_allowed(note, PathAccess::Read).has_value() ? 1 : 0);
  };
  setup_app(app, quiet_splash_state(), environment);

  // Waits at most 2000 times 10 ms, about 20 seconds; after that the value is still -1 and the
  // check below fails instead of hanging.
  for (int i = 0; i < 2000 && warmup_saw_root->load() < 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(warmup_saw_root->load(), 1);
}

TEST(Setup, AFirstStartWritesTheConfigurationWithOneLocalRepository) {
  testing::IsolatedHome home;
  // The argument is the opposite of what ui_language_is_english() must give at the end; the next
  // test does the same with false.
  LanguageGuard language(true);
  testing::FakeShell& shell = testing::leaked_fake_shell();
  AppContext& app = *new AppContext;
  app.shell = &shell.services();
  setup_app(app, quiet_splash_state(), {[] { return true; }, {}});

  // Nothing waits here, so setup_app must have written the file by the time it returns.
  const Json config = stored_config(home);
  ASSERT_EQ(config["repositories"].size(), 1u);
  EXPECT_EQ(config["repositories"][0]["name"], "本地仓库");
  EXPECT_EQ(config["active_repository_id"], config["repositories"][0]["id"]);
  EXPECT_FALSE(ui_language_is_english()) << "a fresh configuration speaks Chinese";
  EXPECT_EQ(shell.count("show main"), 0) << "the main window waits for the splash";
}

TEST(Setup, AStoredEnglishLocaleStartsTheBackEndInEnglish) {
  testing::IsolatedHome home;
  LanguageGuard language(false);
  AppConfig config;
  // Spaces, mixed case and an underscore together check that the locale is recognised without an
  // exact spelling.
  config.locale = " EN_us ";
  ASSERT_TRUE(save_app_config(config).has_value());
  testing::FakeShell& shell = testing::leaked_fake_shell();
  AppContext& app = *new AppContext;
  app.shell = &shell.services();
  setup_app(app, quiet_splash_state(), {[] { return true; }, {}});
  EXPECT_TRUE(ui_language_is_english());
}

TEST(Setup, WithoutASplashTheMainWindowShowsAtOnceAndNoWarmUpRuns) {
  testing::IsolatedHome home;
  testing::FakeShell& shell = testing::leaked_fake_shell();
  AppContext& app = *new AppContext;
  app.shell = &shell.services();
  auto* warmups = new std::atomic<int>(0);
  auto* services_started = new std::atomic<int>(0);
  // The first member answers false here and true in the other tests; it is what selects the start
  // without a splash.
  SetupEnvironment environment{[] { return false; }, {}};
  environment.search.run_index_warmup = [warmups](AppContext&) { ++*warmups; };
  environment.search.start_search_services = [services_started](AppContext&) { ++*services_started; };
  SplashState& splash = quiet_splash_state();
  setup_app(app, splash, environment);

  // The whole call list is compared, so a second show or any other recorded shell call fails too.
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"show main"}));
  EXPECT_EQ(services_started->load(), 1) << "the rest of setup still runs";
  EXPECT_EQ(stored_config(home)["repositories"].size(), 1u);
  // The warm-up would run in the background, so a count of zero means something only after it has
  // had time to start.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(warmups->load(), 0);
  EXPECT_TRUE(splash.setup_started.load());
}

}  // namespace
}  // namespace brenlo
