// The answer of one chat turn, streamed fragment by fragment through whichever transport the
// client's settings name: the canned reply of the provider "mock" (in pieces of six characters),
// the local `claude` client, or an HTTP provider's event stream.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "lib/app_error.h"
#include "llm/client/llm_client.h"
#include "llm/client/usage.h"

namespace brenlo {

// Takes one fragment, never empty, in order; false when it cannot (the stream then stops).
using ChatFragmentSink = std::function<bool(std::string_view fragment)>;

// The mock's pieces: six characters each, the last one possibly shorter.
inline constexpr std::size_t kMockPieceChars = 6;

// Streams the answer to `messages`, asking `cancelled` before every fragment. Answers the text
// of the fragments the sink took; stopping because of `cancelled` or the sink is no error, the
// caller tells those apart by its own state. A real exchange is counted into the token totals
// (also when stopped) and leaves its counts in the client's slot; the mock counts nothing and
// empties the slot. Errors: those of the transport, before or during the stream. Blocks the
// calling thread for the whole exchange.
Result<std::string> stream_chat_answer(LlmClient& client, std::span<const LlmMessage> messages,
                                       const std::function<bool()>& cancelled, const ChatFragmentSink& sink);

}  // namespace brenlo
