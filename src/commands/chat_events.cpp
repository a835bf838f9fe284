/*
 * Builds the JSON events of a streamed chat answer and posts them on a channel. The builders only
 * shape data; the order of events and the moment of posting are up to the caller.
 */
#include "commands/chat_events.h"

namespace brenlo {

Json chat_delta_event(std::string_view text) { return Json{{"kind", "delta"}, {"text", text}}; }

Json chat_citations_event(std::span<const Citation> citations) {
  Json items = Json::array();
  // The order of the span is kept, so the items line up with the order in which the context lists
  // its citations.
  for (const Citation& citation : citations) items.push_back(to_json(citation));
  return Json{{"kind", "citations"}, {"items", std::move(items)}};
}

Json chat_done_event(std::string_view session_id, const CallUsage& usage) {
  return Json{{"kind", "done"},
              {"session_id", session_id},
              {"prompt_tokens", usage.prompt_tokens},
              {"completion_tokens", usage.completion_tokens},
              {"estimated", usage.estimated}};
}

Json chat_error_event(std::string_view message) { return Json{{"kind", "error"}, {"message", message}}; }

Json chat_cancelled_event(std::string_view session_id) {
  return Json{{"kind", "cancelled"}, {"session_id", session_id}};
}

bool send_chat_event(const Channel& channel, const Json& event) { return channel.send(event); }

}  // namespace brenlo
