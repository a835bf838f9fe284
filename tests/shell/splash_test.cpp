// The splash close rule and its timers, with short timings and a recording stand-in for the shell.
#include <gtest/gtest.h>

#include <thread>

#include "fake_shell.h"
#include "splash/splash.h"

namespace brenlo {
namespace {

using namespace std::chrono_literals;
using testing::FakeShell;

// Short timings keep the order of the real ones; the fallback is out of reach unless a test asks.
SplashTimings quick_timings(std::chrono::milliseconds fallback = std::chrono::hours(1),
                            std::chrono::milliseconds warmup_wait = 300ms) {
  SplashTimings timings;
  timings.minimum_splash = 150ms;
  timings.warmup_wait = warmup_wait;
  timings.warmup_poll = 10ms;
  timings.show_to_close = 20ms;
  timings.fallback = fallback;
  timings.close_delay = 30ms;
  return timings;
}

SplashState& leaked_state(SplashTimings timings) { return *new SplashState(timings); }

TEST(Splash, TheLastOfTheThreeEventsClosesTheSplashOnce) {
  FakeShell& shell = testing::leaked_fake_shell();
  SplashState& state = leaked_state(quick_timings());
  record_setup_start(state);
  warmup_finished(state, shell.services());
  EXPECT_FALSE(splash_may_close(state));
  main_ui_ready(state, shell.services());
  splash_page_ready(state, shell.services());  // the rule now holds: this call closes
  splash_page_ready(state, shell.services());  // shows again, closes nothing more

  ASSERT_TRUE(shell.wait_for("close splash"));
  ASSERT_TRUE(shell.wait_for("show main"));  // the timer still shows the main window
  std::this_thread::sleep_for(100ms);        // room for a second close, which must not come
  EXPECT_EQ(shell.count("emit splash:close"), 1);
  EXPECT_EQ(shell.count("close splash"), 1);
  EXPECT_EQ(shell.count("show splash"), 2);
  const auto calls = shell.calls();
  EXPECT_LT(std::find(calls.begin(), calls.end(), "emit splash:close") - calls.begin(),
            std::find(calls.begin(), calls.end(), "close splash") - calls.begin());
}

TEST(Splash, TheTimerWaitsForTheWarmUpThenShowsTheMainWindowAndCloses) {
  FakeShell& shell = testing::leaked_fake_shell();
  SplashState& state = leaked_state(quick_timings(std::chrono::hours(1), std::chrono::hours(1)));
  record_setup_start(state);
  splash_page_ready(state, shell.services());
  main_ui_ready(state, shell.services());
  main_ui_ready(state, shell.services());  // a second call starts no second timer
  std::this_thread::sleep_for(200ms);       // past the minimum, still inside the warm-up wait
  EXPECT_EQ(shell.count("show main"), 0);
  warmup_finished(state, shell.services());  // closes at once: all three flags hold

  ASSERT_TRUE(shell.wait_for("show main"));
  ASSERT_TRUE(shell.wait_for("close splash"));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(shell.count("show main"), 1);
  EXPECT_EQ(shell.count("emit splash:close"), 1);
}

TEST(Splash, WithoutAWarmUpTheTimerStopsWaitingAndSetsTheFlagItself) {
  FakeShell& shell = testing::leaked_fake_shell();
  SplashState& state = leaked_state(quick_timings());
  record_setup_start(state);
  main_ui_ready(state, shell.services());
  ASSERT_TRUE(shell.wait_for("show main"));
  EXPECT_TRUE(state.warmup_done.load());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(shell.count("emit splash:close"), 0) << "the splash page never reported ready";
}

TEST(Splash, TheFallbackEndsTheStartUpWhateverTheFlags) {
  FakeShell& shell = testing::leaked_fake_shell();
  SplashState& state = leaked_state(quick_timings(50ms));
  record_setup_start(state);
  start_splash_fallback(state, shell.services());
  ASSERT_TRUE(shell.wait_for("close splash"));
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"show main", "emit splash:close", "close splash"}));
  EXPECT_FALSE(state.page_ready.load());
}

TEST(Splash, TheFallbackDoesNotShowAgainAWindowTheTimerShowed) {
  FakeShell& shell = testing::leaked_fake_shell();
  SplashState& state = leaked_state(quick_timings(400ms));
  record_setup_start(state);
  start_splash_fallback(state, shell.services());
  main_ui_ready(state, shell.services());
  ASSERT_TRUE(shell.wait_for("show main"));
  ASSERT_TRUE(shell.wait_for("close splash"));  // the fallback's close
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(shell.count("show main"), 1) << "a second show would undo a minimize made meanwhile";
}

TEST(Splash, ClosingTwiceClosesOnce) {
  FakeShell& shell = testing::leaked_fake_shell();
  SplashState& state = leaked_state(quick_timings());
  close_splash_window(state, shell.services());
  close_splash_window(state, shell.services());
  ASSERT_TRUE(shell.wait_for("close splash"));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"emit splash:close", "close splash"}));
}

}  // namespace
}  // namespace brenlo
