#include "platform/process_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <string>
#include <vector>

#include "support/child_process.h"

namespace brenlo {
namespace {

using testing::ChildProcess;

// Whether `watch` turns readable within `timeout_ms` (-1: however long that takes).
bool readable(const UniqueFd& watch, int timeout_ms) {
  pollfd ready{watch.get(), POLLIN, 0};
  return ::poll(&ready, 1, timeout_ms) == 1;
}

// A shell that says it runs, then waits for its input to end and exits with 3. `name` becomes
// its $0, an argument of its command line.
std::vector<std::string> waiting_shell(const std::string& name) {
  return {"/bin/sh", "-c", "echo running; read line; exit 3", name};
}

TEST(ProcessWatch, WatchesTheMarkedChildrenAndTheirMemoryUntilTheyEndWithoutReapingThem) {
  const std::string marker = "brenlo-watched-" + std::to_string(::getpid());
  ChildProcess marked(waiting_shell(marker + "-helper"));
  ChildProcess other(waiting_shell("brenlo-unwatched"));
  // Until a child has replaced its program, its command line is still this test's.
  ASSERT_EQ(marked.read_line(), "running");
  ASSERT_EQ(other.read_line(), "running");

  auto watches = watch_child_processes(marker);
  ASSERT_TRUE(watches) << watches.error().message();
  ASSERT_EQ(watches->size(), 1u) << "only the child whose command line holds the marker";
  const UniqueFd& watch = watches->front().watch;
  EXPECT_FALSE(readable(watch, 0)) << "the child still runs";
  const auto resident = resident_bytes(watches->front());
  ASSERT_TRUE(resident);
  EXPECT_GT(*resident, 0u);

  marked.close_input();
  EXPECT_TRUE(readable(watch, -1));
  EXPECT_FALSE(resident_bytes(watches->front())) << "an ended process has no figure (its id may be another's)";
  EXPECT_EQ(marked.wait(), 3) << "the watch left the child to its parent to reap";
  EXPECT_TRUE(watch_child_processes(marker)->empty());
}

TEST(ProcessWatch, FindsAMarkedProcessUnderAWrapperAmongTheDescendants) {
  const std::string marker = "brenlo-wrapped-" + std::to_string(::getpid());
  // The wrapper's own command line names the marker only through its environment.
  ChildProcess wrapper({"/bin/sh", "-c", R"(/bin/sh -c 'echo running; read line; exit 3' "$MARK-helper")", "wrapper"},
                       {{"MARK", marker}});
  ASSERT_EQ(wrapper.read_line(), "running");

  EXPECT_TRUE(watch_child_processes(marker)->empty()) << "the marked process is no child of this one";
  auto watches = watch_descendant_processes(marker);
  ASSERT_TRUE(watches) << watches.error().message();
  ASSERT_EQ(watches->size(), 1u);
  EXPECT_TRUE(resident_bytes(watches->front()));
  ASSERT_TRUE(end_watched_process(watches->front().watch));
  EXPECT_TRUE(readable(watches->front().watch, -1));
  EXPECT_EQ(wrapper.wait(), 128 + SIGKILL) << "the wrapper reports how the marked process ended";
}

}  // namespace
}  // namespace brenlo
