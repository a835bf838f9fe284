// The conversation as the `claude` client reads it on standard input: one stream-JSON line per
// user or assistant message, {"type":role,"message":{"role":role,"content":[{"type":"text",
// "text":content}]}}. The client takes no separate system prompt here, so the system messages'
// text (joined with a blank line) is put before the first user message.
#pragma once

#include <span>
#include <string>

#include "lib/app_error.h"
#include "llm/client/usage.h"

namespace brenlo {

// The whole standard-input text, every line ending with "\n". Messages of any other role give
// no line. Error (invalid argument) when no line results: "没有可发送给 Claude Code CLI 的消息".
Result<std::string> build_cli_stdin(std::span<const LlmMessage> messages);

}  // namespace brenlo
