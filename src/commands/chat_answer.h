// The answer of one chat turn, streamed fragment by fragment through whichever transport the
// client's settings name: the canned reply of the provider "mock" (in pieces of six characters),
// the local `claude` client, or an HTTP provider's event stream.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "lib/app_error.h"
#include "llm/client/http_transport.h"
#include "llm/client/llm_client.h"
#include "llm/client/usage.h"

namespace brenlo {

// Takes one fragment, never empty, in order; false when it cannot (the stream then stops).
using ChatFragmentSink = std::function<bool(std::string_view fragment)>;

// The mock's pieces: six characters each, the last one possibly shorter.
inline constexpr std::size_t kMockPieceChars = 6;

// The longest answer taken from any transport, as large as a whole reply may be.
inline constexpr std::size_t kMaxChatAnswerBytes = kMaxLlmReplyBytes;

struct ChatAnswer {
  std::string text;         // the fragments the sink took, in order
  bool over_limit = false;  // the answer reached the size limit and was stopped there
};

// Streams the answer to `messages`, asking `cancelled` before every fragment. Answers the text
// of the fragments the sink took; stopping because of `cancelled` or the sink is no error, the
// caller tells those apart by its own state. An answer that would grow beyond `max_bytes` stops
// there: the whole characters of the fragment that still fit are handed on, then the exchange
// ends with `over_limit` set. A real exchange is counted into the token totals
// (also when stopped) and leaves its counts in the client's slot; the mock counts nothing and
// empties the slot. Errors: those of the transport, before or during the stream. Blocks the
// calling thread for the whole exchange.
Result<ChatAnswer> stream_chat_answer(LlmClient& client, std::span<const LlmMessage> messages,
                                      const std::function<bool()>& cancelled, const ChatFragmentSink& sink,
                                      std::size_t max_bytes = kMaxChatAnswerBytes);

}  // namespace brenlo
