/*
 * Gathers the system text in a first pass, then writes the conversation in order in a second,
 * merging that text into the first user message; assistant messages before it keep their place.
 */
#include "llm/cli/cli_input.h"

#include "lib/json.h"

namespace brenlo {
namespace {

std::string system_text_of(std::span<const LlmMessage> messages) {
  std::string text;
  bool first = true;
  for (const LlmMessage& message : messages) {
    if (message.role != "system") continue;
    // Tests the flag, not the text, so an empty first system message is still followed by the
    // separator.
    if (!first) text += "\n\n";
    text += message.content;
    first = false;
  }
  return text;
}

std::string input_line(const std::string& role, const std::string& text) {
  Json content = Json::array({Json{{"type", "text"}, {"text", text}}});
  Json line{{"type", role}, {"message", Json{{"role", role}, {"content", std::move(content)}}}};
  return dump_compact(line) + "\n";
}

}  // namespace

Result<std::string> build_cli_stdin(std::span<const LlmMessage> messages) {
  const std::string system_text = system_text_of(messages);
  // Empty system text counts as placed, so the first user message gets no leading blank line.
  bool system_placed = system_text.empty();
  std::string input;
  for (const LlmMessage& message : messages) {
    if (message.role == "user" && !system_placed) {
      input += input_line(message.role, system_text + "\n\n" + message.content);
      system_placed = true;
    } else if (message.role == "user" || message.role == "assistant") {
      input += input_line(message.role, message.content);
    }
  }
  if (input.empty()) return fail(invalid_argument("没有可发送给 Claude Code CLI 的消息"));
  return input;
}

}  // namespace brenlo
