// The chat commands: the sessions of the active repository (new, list, get, delete; kept by
// chat_session_store.h), the streamed answer (chat_send.h) and its cancel. chat_send registers a
// cancel flag per session in AiState for as long as its stream runs.
#pragma once

namespace brenlo {

// Binds the chat commands to the command table.
void bind_chat_commands();

}  // namespace brenlo
