// The messages a streamed chat answer posts on its channel, each a compact JSON object whose
// first key is `kind`. One turn posts zero or more deltas, then exactly one of: an error; a
// cancelled; or citations followed by done.
#pragma once

#include <span>
#include <string_view>

#include "knowledge/retriever/citation.h"
#include "lib/channel.h"
#include "lib/json.h"
#include "llm/client/usage_totals.h"

namespace brenlo {

// {kind "delta", text}: the next fragment of the answer, never empty.
Json chat_delta_event(std::string_view text);
// {kind "citations", items}: the pages of the prompt, numbered as the answer cites them.
Json chat_citations_event(std::span<const Citation> citations);
// {kind "done", session_id, prompt_tokens, completion_tokens, estimated}: the turn is saved.
Json chat_done_event(std::string_view session_id, const CallUsage& usage);
// {kind "error", message}: the rendered error of a failed turn.
Json chat_error_event(std::string_view message);
// {kind "cancelled", session_id}.
Json chat_cancelled_event(std::string_view session_id);

// Posts the event; false when the channel's receiver is gone.
bool send_chat_event(const Channel& channel, const Json& event);

}  // namespace brenlo
