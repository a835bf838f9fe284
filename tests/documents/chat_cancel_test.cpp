/*
 * Checks that chat_cancel raises the stop flag stored under its session id, answers whether it
 * found one, and keeps the entry in the map.
 */
#include <gtest/gtest.h>

#include "support/call_command.h"

namespace brenlo {
namespace {

using testing::call_command;

TEST(ChatCancel, SetsTheFlagOfARunningAnswerAndLeavesItRegistered) {
  AppContext app;
  // Shared with the map, so the test sees the command's change.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  app.ai_state.chat_cancels["s1"] = flag;

  const auto other = call_command(app, "chat_cancel", {{"session_id", "s2"}});
  ASSERT_TRUE(other && other->ok);
  EXPECT_EQ(other->value, false);
  EXPECT_FALSE(flag->load());

  const auto found = call_command(app, "chat_cancel", {{"session_id", "s1"}});
  ASSERT_TRUE(found && found->ok);
  EXPECT_EQ(found->value, true);
  EXPECT_TRUE(flag->load());
  EXPECT_EQ(app.ai_state.chat_cancels.count("s1"), 1u);
}

}  // namespace
}  // namespace brenlo
