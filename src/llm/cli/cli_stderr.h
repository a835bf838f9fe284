// The head of the `claude` child's standard error, which serves only the exit-code message. The
// first bytes are kept and the rest is dropped, so the pipe can be drained to its end and a
// chatty child never blocks on it.
#pragma once

#include <string>
#include <string_view>

namespace brenlo {

struct StderrHead {
  std::string bytes;
  bool cut = false;  // bytes were dropped
};

// Appends what still fits of `chunk` under the kept size (64 KiB).
void keep_stderr(StderrHead& head, std::string_view chunk);

// The text shown after the exit code: trimmed, `secret` masked (secret_mask.h), then cut to its
// first 400 characters (no mark added); empty when it is not UTF-8. A character split by the kept
// size does not count against it.
std::string shown_stderr(const StderrHead& head, std::string_view secret = {});

}  // namespace brenlo
