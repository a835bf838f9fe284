/*
 * Drives the index registry's free functions with clock values made up by the tests, so two
 * minutes pass without sleeping. Marking, touching and taking work on state kept between calls, so
 * the order of calls within a test matters. The second test records what an installed notifier
 * receives.
 */
#include <gtest/gtest.h>

#include "search/shard/index_registry.h"

namespace brenlo::search {
namespace {

bool due(const std::vector<IndexMaintenanceItem>& items, const std::string& root) {
  return std::find(items.begin(), items.end(), IndexMaintenanceItem{root, SearchScope::Markdown}) != items.end();
}

TEST(IndexRegistry, DirtyIndexesAreDueAfterTwoMinutesWithoutSearches) {
  const auto now = std::chrono::steady_clock::now();
  // Roots with "|" in them are their own keys.
  const std::string used = "/registry|test/used";
  const std::string untouched = "/registry|test/untouched";
  touch_index_entry(used, SearchScope::Markdown);
  mark_index_dirty(used, SearchScope::Markdown);
  mark_index_dirty(untouched, SearchScope::Markdown);

  // now was read before the touch, so at 119 s the touched index is surely still in its quiet
  // time. It stays dirty and comes out at 121 s, while the other index was not searched and has no
  // wait.
  std::vector<IndexMaintenanceItem> items = take_due_index_items(now + std::chrono::seconds(119));
  EXPECT_FALSE(due(items, used));
  EXPECT_TRUE(due(items, untouched));
  EXPECT_FALSE(due(take_due_index_items(now + std::chrono::seconds(119)), untouched));  // cleared

  items = take_due_index_items(now + std::chrono::seconds(121));
  EXPECT_TRUE(due(items, used));
  EXPECT_FALSE(due(take_due_index_items(now + std::chrono::seconds(300)), used));
  EXPECT_FALSE(due(items, "/registry"));
}

TEST(IndexRegistry, RebuildNotificationsCarryTrueThenFalse) {
  std::vector<bool> sent;
  notify_index_rebuild(false);  // no notifier yet: nothing happens
  set_index_rebuild_notifier([&](bool rebuilding) { sent.push_back(rebuilding); });
  // The notifier receives the opposite of the argument: false arrives as true, true as false.
  notify_index_rebuild(false);
  notify_index_rebuild(true);
  EXPECT_EQ(sent, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace brenlo::search
