// Watching child processes that a library started (the web engine's helper processes): this
// program neither started them through ChildProcess nor reaps them, so it finds them by their
// command line and watches them through process descriptors, which tell of a process's end
// without reaping it and keep naming that one process even once its id is reused. Their memory is
// read from the process table too.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/unique_fd.h"

namespace brenlo {

struct WatchedProcess {
  pid_t pid = 0;  // for reading its figures in /proc; valid while `watch` is not readable
  UniqueFd watch;  // becomes readable (POLLIN) once the process has ended
};

// The running child processes of this process whose command line holds `marker`, in the
// program's path or in an argument (so that a helper started through a wrapper is found too).
// A child that starts or ends while the list is made may be missing from it. The error is the
// system's when the process table cannot be listed.
std::expected<std::vector<WatchedProcess>, std::error_code> watch_child_processes(std::string_view marker);

// The same among every descendant of this process (children, their children and so on): a helper
// started through a wrapper runs as the wrapper's child.
std::expected<std::vector<WatchedProcess>, std::error_code> watch_descendant_processes(std::string_view marker);

// The memory the watched process holds in RAM now (its resident set), in bytes; nullopt once it
// has ended (its id may then name another process, whose figure is never given).
std::optional<std::uint64_t> resident_bytes(const WatchedProcess& process);

// Ends the watched process at once (SIGKILL), through its descriptor: never another process that
// took its id. False when the signal could not be sent (the process has ended already).
bool end_watched_process(const UniqueFd& watch);

}  // namespace brenlo
