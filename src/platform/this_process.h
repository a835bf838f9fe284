// What a process sets on itself: the limits the system holds it to, its standard output written
// in full, and an immediate end.
#pragma once

#include <cstdint>
#include <string_view>
#include <system_error>

namespace brenlo {

struct ProcessLimits {
  std::uint64_t memory_bytes = 0;       // address space; an allocation beyond it fails
  std::uint64_t cpu_seconds = 0;        // processor time: SIGXCPU when it is used up
  std::uint64_t cpu_grace_seconds = 0;  // then SIGKILL this much later, for a process that survives SIGXCPU
};

// Sets the limits on this process (and whatever it starts) and turns core dumps off. The error is
// the system's for the first limit that could not be set.
std::error_code limit_this_process(const ProcessLimits& limits);

// Writes all of `bytes` to this process's standard output, unbuffered.
std::error_code write_standard_output(std::string_view bytes);

// Ends this process at once with `code`: no static destructors, exit handlers or stdio flushes
// run, so threads still asleep cannot be disturbed by them.
[[noreturn]] void exit_immediately(int code);

}  // namespace brenlo
