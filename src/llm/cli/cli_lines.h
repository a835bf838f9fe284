// Reading the `claude` client's stream-JSON output, one line at a time. Each reader trims the
// line and parses it as JSON; a line that is not JSON, or JSON of a type the reader does not
// look at, gives nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "llm/client/usage.h"

namespace brenlo {

// The message of an error line ("type" "result" with "is_error" true, or "type" "error"): the
// first of "result", "error", "message" that is a string not blank, trimmed; else
// "Claude Code CLI 返回了未说明原因的错误".
std::optional<std::string> cli_line_error(std::string_view line);

// The counts of a successful "result" line: usage.input_tokens (else prompt_tokens) and
// usage.output_tokens (else completion_tokens), both non-negative integers, or nothing.
std::optional<ReportedUsage> cli_line_usage(std::string_view line);

// What one exchange has handed out so far. The client may send the answer both as streamed
// deltas and as whole assistant messages; once a delta was seen the messages are repeats.
struct CliTextState {
  bool streamed_delta = false;
  std::string handed_out;  // the full text of the last assistant message
};

// The new text of a line: a "stream_event" text delta (which sets streamed_delta), or, until a
// delta was seen, the part of an "assistant" message's text beyond what was handed out before
// (the whole text when it does not continue it).
std::optional<std::string> cli_line_text(std::string_view line, CliTextState& state);

}  // namespace brenlo
