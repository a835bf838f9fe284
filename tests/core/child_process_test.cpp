#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/unique_fd.h"

namespace brenlo {
namespace {

// How long a test waits at most for a process to end: far beyond what the kernel needs even on a
// machine whose cores are all busy, so reaching it means the process was never ended.
constexpr int kEndWaitMs = 60'000;

ChildCommand shell_command(std::string script, std::filesystem::path working_dir = "/") {
  return {.program = "/bin/sh", .args = {"-c", std::move(script)}, .working_dir = std::move(working_dir)};
}

TEST(ChildProcess, RunsTheProgramWithThePipesAsItsOnlyDescriptors) {
  // The child lists its open descriptors (those of ls itself among them: 0-2 and the folder it reads).
  auto child = ChildProcess::start(shell_command("cd /tmp && pwd && exec ls /proc/self/fd"));
  ASSERT_TRUE(child) << child.error();
  const auto run = run_to_end(*child);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_EQ(run->output, "/tmp\n0\n1\n2\n3\n");
}

TEST(ChildProcess, AProgramThatCannotRunIsReportedWithTheSystemsText) {
  struct Case {
    const char* what;
    ChildCommand command;
    const char* error;
  };
  const Case cases[] = {
      {"a missing program", {.program = "/nonexistent/brenlo-none", .args = {}, .working_dir = "/"},
       "No such file or directory"},
      {"a missing working folder", shell_command("true", "/nonexistent/folder"), "No such file or directory"},
      {"a program that is a folder", {.program = "/tmp", .args = {}, .working_dir = "/"}, "Permission denied"},
  };
  for (const Case& c : cases) {
    const auto child = ChildProcess::start(c.command);
    ASSERT_FALSE(child) << c.what;
    EXPECT_EQ(child.error(), c.error) << c.what;
  }
}

// A process that starts a long sleeper through ChildProcess, writes the sleeper's id on `report`
// and waits to be ended. Runs in a forked copy of this test.
[[noreturn]] void be_a_parent_of_a_sleeper(int report) {
  auto sleeper = ChildProcess::start(shell_command("echo $$ && exec sleep 1000"));
  std::string line;
  while (sleeper && sleeper->stdout_fd() >= 0 && line.find('\n') == std::string::npos && wait_for_child_pipes(*sleeper, std::chrono::milliseconds(-1)) &&
         drain_child_pipe(*sleeper, sleeper->stdout_fd(), &line)) {
  }
  const pid_t id = line.empty() ? -1 : std::stoi(line);
  (void)!::write(report, &id, sizeof id);
  for (;;) ::pause();
}

// Whether the process `pid` ends within the bound, watched through a process descriptor.
bool ends_soon(pid_t pid) {
  const UniqueFd watch(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!watch) return errno == ESRCH;  // gone already
  pollfd ended{watch.get(), POLLIN, 0};
  return ::poll(&ended, 1, kEndWaitMs) == 1;
}

TEST(ChildProcess, EndsWithTheProcessThatStartedItHoweverThatEnds) {
  // The sleeper, orphaned, comes to this test to be reaped rather than to the system's first process.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const int signal : {SIGKILL, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) be_a_parent_of_a_sleeper(report[1]);
    ::close(report[1]);
    pid_t sleeper = -1;
    ASSERT_EQ(::read(report[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
    ::close(report[0]);
    ASSERT_GT(sleeper, 0) << "the sleeper did not start";

    ASSERT_EQ(::kill(parent, signal), 0);
    ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
    EXPECT_TRUE(ends_soon(sleeper)) << "the child outlived its parent ended by " << ::strsignal(signal);
    ::kill(sleeper, SIGKILL);  // a test that failed leaves nothing running
    int status = 0;
    ASSERT_EQ(::waitpid(sleeper, &status, 0), sleeper);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
}

}  // namespace
}  // namespace brenlo
