#include "ai_state/ai_state.h"

namespace brenlo {

bool cancel_chat(AiState& state, const std::string& session_id) {
  std::lock_guard lock(state.chat_mutex);
  const auto found = state.chat_cancels.find(session_id);
  if (found == state.chat_cancels.end()) return false;
  found->second->store(true);
  return true;
}

}  // namespace brenlo
