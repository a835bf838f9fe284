// Who receives an event: to all, or to one window label.
#include <gtest/gtest.h>

#include "shell/event_registry.h"

namespace brenlo::shell {
namespace {

// Registers six listeners over three windows and checks who is picked for an event, as deliveries
// that group handler ids by window. A listener has a window, an id, an event name and optionally a
// label it watches. An emit to all ignores the watched label, while an emit to one label takes
// that window's listeners without a watched label plus the listeners elsewhere that watch it. Each
// test starts from a fresh copy of this registry, so removals do not carry over.
EventRegistry sample_registry() {
  EventRegistry registry;
  add_listener(registry, {"main", 1, "theme", std::nullopt});
  add_listener(registry, {"mdview-a", 2, "theme", std::nullopt});
  add_listener(registry, {"mdview-b", 3, "theme", std::nullopt});
  add_listener(registry, {"main", 4, "brenlo://close-requested", std::string("mdview-a")});
  add_listener(registry, {"main", 5, "theme", std::string("mdview-b")});
  add_listener(registry, {"mdview-a", 6, "other", std::nullopt});
  return registry;
}

TEST(EventRegistry, EmittedToAllReachesEveryListenerOfTheName) {
  // Four listeners have this name, but ids 1 and 5 share the window main and come as one delivery,
  // which leaves three.
  const auto deliveries = event_recipients(sample_registry(), "theme", std::nullopt);
  ASSERT_EQ(deliveries.size(), 3u);
  EXPECT_EQ(deliveries[0].window, "main");
  EXPECT_EQ(deliveries[0].handlers, (std::vector<std::uint64_t>{1, 5}));
  EXPECT_EQ(deliveries[1].handlers, (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(deliveries[2].handlers, (std::vector<std::uint64_t>{3}));
}

TEST(EventRegistry, EmittedToALabelReachesThatWindowAndItsWatchersOnly) {
  const auto to_a = event_recipients(sample_registry(), "theme", std::string_view("mdview-a"));
  ASSERT_EQ(to_a.size(), 1u);
  EXPECT_EQ(to_a[0].window, "mdview-a");
  EXPECT_EQ(to_a[0].handlers, (std::vector<std::uint64_t>{2}));

  const auto to_b = event_recipients(sample_registry(), "theme", std::string_view("mdview-b"));
  ASSERT_EQ(to_b.size(), 2u);
  EXPECT_EQ(to_b[0].window, "mdview-b");
  EXPECT_EQ(to_b[1].window, "main");  // it watches mdview-b
  EXPECT_EQ(to_b[1].handlers, (std::vector<std::uint64_t>{5}));

  // The event goes to the window that watches mdview-a, not to mdview-a, which has no listener of
  // that name.
  const auto close = event_recipients(sample_registry(), "brenlo://close-requested", std::string_view("mdview-a"));
  ASSERT_EQ(close.size(), 1u);
  EXPECT_EQ(close[0].window, "main");

  EXPECT_TRUE(event_recipients(sample_registry(), "theme", std::string_view("splash")).empty());
}

TEST(EventRegistry, ListenersGoWithTheirHandlerOrTheirPage) {
  EventRegistry registry = sample_registry();
  remove_listener(registry, "main", 1);
  remove_listener(registry, "mdview-b", 1);  // another window's id: nothing happens
  const auto after_removal = event_recipients(registry, "theme", std::nullopt);
  ASSERT_EQ(after_removal.size(), 3u);
  // Deliveries follow the first matching listener of a window: with id 1 gone, main is met at id
  // 5, after 2 and 3, and moves from first to last.
  EXPECT_EQ(after_removal[2].window, "main");
  EXPECT_EQ(after_removal[2].handlers, (std::vector<std::uint64_t>{5}));
  // Takes ids 4 and 5 together, whatever their event or watched label, so only 2 and 3 are left
  // for theme.
  drop_window_listeners(registry, "main");
  EXPECT_TRUE(event_recipients(registry, "brenlo://close-requested", std::string_view("mdview-a")).empty());
  EXPECT_EQ(event_recipients(registry, "theme", std::nullopt).size(), 2u);
}

TEST(EventRegistry, EventNamesAreShortAndPlain) {
  EXPECT_TRUE(valid_event_name("splash:close"));
  EXPECT_TRUE(valid_event_name("brenlo://close-requested"));
  EXPECT_TRUE(valid_event_name("search-index-rebuild"));
  EXPECT_FALSE(valid_event_name(""));
  EXPECT_FALSE(valid_event_name("a b"));
  EXPECT_FALSE(valid_event_name("x');alert(1);//"));
  EXPECT_FALSE(valid_event_name(std::string(129, 'a')));
}

}  // namespace
}  // namespace brenlo::shell
