/*
 * Keeps the map from session id to cancel flag behind chat_mutex, so that a cancel command reaches
 * the atomic the running answer polls.
 */
#include "ai_state/ai_state.h"

namespace brenlo {

CancelFlag register_chat_run(AiState& state, const std::string& session_id) {
  // Made before the lock is taken, so the allocation does not lengthen the time chat_mutex is
  // held.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(state.chat_mutex);
  state.chat_cancels[session_id] = flag;
  return flag;
}

void remove_chat_run(AiState& state, const std::string& session_id) {
  std::lock_guard lock(state.chat_mutex);
  state.chat_cancels.erase(session_id);
}

bool cancel_chat(AiState& state, const std::string& session_id) {
  std::lock_guard lock(state.chat_mutex);
  const auto found = state.chat_cancels.find(session_id);
  if (found == state.chat_cancels.end()) return false;
  found->second->store(true);
  return true;
}

}  // namespace brenlo
