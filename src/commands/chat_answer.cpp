#include "commands/chat_answer.h"

#include "lib/text.h"
#include "llm/cli/claude_cli.h"
#include "llm/client/completion.h"
#include "llm/client/http_transport.h"
#include "llm/client/presets.h"

namespace brenlo {
namespace {

// Hands on what the sink takes and keeps it as the answer.
struct AnswerCollector {
  const ChatFragmentSink& sink;
  std::string text;

  bool operator()(std::string_view fragment) {
    if (fragment.empty()) return true;
    if (!sink(fragment)) return false;
    text += fragment;
    return true;
  }
};

std::string stream_mock_answer(LlmClient& client, std::span<const LlmMessage> messages,
                               const std::function<bool()>& cancelled, const ChatFragmentSink& sink) {
  client.last_usage.clear();
  const std::string reply = mock_llm_reply(LlmTask::Chat, messages);
  AnswerCollector answer{sink, {}};
  for (std::string_view rest = reply; !rest.empty() && !cancelled();) {
    const std::string_view piece = first_chars(rest, kMockPieceChars);
    if (!answer(piece)) break;
    rest.remove_prefix(piece.size());
  }
  return std::move(answer.text);
}

Result<std::string> stream_cli_answer(LlmClient& client, std::span<const LlmMessage> messages,
                                      const std::function<bool()>& cancelled, const ChatFragmentSink& sink) {
  AnswerCollector answer{sink, {}};
  auto reply = run_claude_cli(
      client.config, LlmTask::Chat, client.working_dir, messages,
      [&answer](std::string_view fragment) { return answer(fragment); }, cancelled);
  if (!reply) return fail(std::move(reply.error()));
  return record_token_usage(client.last_usage, LlmTask::Chat, messages, std::move(answer.text), reply->usage);
}

Result<std::string> stream_http_answer(LlmClient& client, std::span<const LlmMessage> messages,
                                       const std::function<bool()>& cancelled, const ChatFragmentSink& sink) {
  auto response = send_llm_request(client.config, LlmTask::Chat, messages, true);
  if (!response) return fail(std::move(response.error()));
  AnswerCollector answer{sink, {}};
  auto usage = stream_llm_reply(*response, client.config, cancelled,
                                [&answer](std::string_view fragment) { return answer(fragment); });
  if (!usage) return fail(std::move(usage.error()));
  return record_token_usage(client.last_usage, LlmTask::Chat, messages, std::move(answer.text), *usage);
}

}  // namespace

Result<std::string> stream_chat_answer(LlmClient& client, std::span<const LlmMessage> messages,
                                       const std::function<bool()>& cancelled, const ChatFragmentSink& sink) {
  if (client.config.provider == kMockProvider) return stream_mock_answer(client, messages, cancelled, sink);
  if (find_provider_preset(client.config.provider).transport == Transport::Cli) {
    return stream_cli_answer(client, messages, cancelled, sink);
  }
  return stream_http_answer(client, messages, cancelled, sink);
}

}  // namespace brenlo
