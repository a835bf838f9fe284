/*
 * Sets resource limits on the running process one after another, stopping at the first failure,
 * and wraps writing to standard output and ending at once.
 */
#include "platform/this_process.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"

namespace brenlo {
namespace {

std::error_code set_limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  if (::setrlimit(resource, &limit) != 0) return {errno, std::generic_category()};
  return {};
}

}  // namespace

std::error_code limit_this_process(const ProcessLimits& limits) {
  std::error_code error = set_limit(RLIMIT_CORE, 0, 0);
  // Soft and hard limits are equal, so an unprivileged process cannot raise its own again.
  if (!error) error = set_limit(RLIMIT_AS, limits.memory_bytes, limits.memory_bytes);
  // 10 seconds with 2 of grace give a soft limit of 10 and a hard one of 12.
  if (!error) error = set_limit(RLIMIT_CPU, limits.cpu_seconds, limits.cpu_seconds + limits.cpu_grace_seconds);
  return error;
}

std::error_code write_standard_output(std::string_view bytes) { return write_all(STDOUT_FILENO, bytes); }

void exit_immediately(int code) { ::_exit(code); }

}  // namespace brenlo
