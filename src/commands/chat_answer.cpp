/*
 * Streams one chat answer through the mock, the command-line client or HTTP, chosen by the
 * provider in the client's settings. Whatever the route, fragments pass through one
 * AnswerCollector, which enforces the size limit, offers each fragment to the sink and keeps what
 * was taken. Its false answer asks the route to stop. The two real routes then run the collected
 * text through the token count, while the mock skips it.
 */
#include "commands/chat_answer.h"

#include "lib/text.h"
#include "llm/cli/claude_cli.h"
#include "llm/client/completion.h"
#include "llm/client/http_transport.h"
#include "llm/client/presets.h"

namespace brenlo {
namespace {

// The longest head of `text` within `bytes` that ends at a character boundary.
std::string_view whole_characters(std::string_view text, std::size_t bytes) {
  // From here on text[bytes] is the first byte left out, so the index is valid. While that byte
  // continues a character, the cut moves back: for "aé" (3 bytes) and a limit of 2, text[2] is a
  // continuation byte, the cut becomes 1 and "a" remains.
  if (bytes >= text.size()) return text;
  while (bytes > 0 && is_utf8_continuation(text[bytes])) --bytes;
  return text.substr(0, bytes);
}

// Hands on what the sink takes and keeps it as the answer, up to the size limit.
struct AnswerCollector {
  const ChatFragmentSink& sink;
  std::size_t max_bytes;
  ChatAnswer answer;

  bool operator()(std::string_view fragment) {
    if (fragment.empty()) return true;
    // Cannot wrap below zero, because no more than the room left is ever appended. With a limit of
    // 10 and 8 bytes kept, a fragment of 5 is cut to at most 2 and ends the stream. An answer of
    // exactly 10 bytes is not over the limit; only a further non-empty fragment makes it so.
    const std::size_t room = max_bytes - answer.text.size();
    const bool fits = fragment.size() <= room;
    if (!fits) {
      answer.over_limit = true;
      fragment = whole_characters(fragment, room);
      if (fragment.empty()) return false;
    }
    // The sink comes before the append, so a refused fragment does not count as part of the
    // answer.
    if (!sink(fragment)) return false;
    answer.text += fragment;
    return fits;
  }
};

ChatAnswer stream_mock_answer(LlmClient& client, std::span<const LlmMessage> messages,
                              const std::function<bool()>& cancelled, AnswerCollector& answer) {
  // Empties the slot so that counts of an earlier exchange are not taken for this turn's.
  client.last_usage.clear();
  const std::string reply = mock_llm_reply(LlmTask::Chat, messages);
  for (std::string_view rest = reply; !rest.empty() && !cancelled();) {
    const std::string_view piece = first_chars(rest, kMockPieceChars);
    if (!answer(piece)) break;
    rest.remove_prefix(piece.size());
  }
  return std::move(answer.answer);
}

// The collected answer with its text passed through the token count of the exchange.
ChatAnswer counted_answer(LlmClient& client, std::span<const LlmMessage> messages, AnswerCollector& answer,
                          const std::optional<ReportedUsage>& usage) {
  answer.answer.text =
      record_token_usage(client.last_usage, LlmTask::Chat, messages, std::move(answer.answer.text), usage);
  return std::move(answer.answer);
}

Result<ChatAnswer> stream_cli_answer(LlmClient& client, std::span<const LlmMessage> messages,
                                     const std::function<bool()>& cancelled, AnswerCollector& answer) {
  // The lambda holds the collector by reference; a copy would gather the text where counted_answer
  // does not look.
  auto reply = run_claude_cli(
      client.config, LlmTask::Chat, client.working_dir, messages,
      [&answer](std::string_view fragment) { return answer(fragment); }, cancelled);
  if (!reply) return fail(std::move(reply.error()));
  return counted_answer(client, messages, answer, reply->usage);
}

Result<ChatAnswer> stream_http_answer(LlmClient& client, std::span<const LlmMessage> messages,
                                      const std::function<bool()>& cancelled, AnswerCollector& answer) {
  auto response = send_llm_request(client.config, LlmTask::Chat, messages, true);
  if (!response) return fail(std::move(response.error()));
  auto usage = stream_llm_reply(*response, client.config, cancelled,
                                [&answer](std::string_view fragment) { return answer(fragment); });
  // A transport failure drops the text collected so far, although the sink has already taken those
  // fragments.
  if (!usage) return fail(std::move(usage.error()));
  return counted_answer(client, messages, answer, *usage);
}

}  // namespace

Result<ChatAnswer> stream_chat_answer(LlmClient& client, std::span<const LlmMessage> messages,
                                      const std::function<bool()>& cancelled, const ChatFragmentSink& sink,
                                      std::size_t max_bytes) {
  AnswerCollector answer{sink, max_bytes, {}};
  switch (llm_route(client.config.provider)) {
    case LlmRoute::Mock: return stream_mock_answer(client, messages, cancelled, answer);
    case LlmRoute::Cli: return stream_cli_answer(client, messages, cancelled, answer);
    case LlmRoute::Http: break;
  }
  return stream_http_answer(client, messages, cancelled, answer);
}

}  // namespace brenlo
