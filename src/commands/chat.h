// The chat commands: the sessions of the active repository (new, list, get, delete; kept by
// chat_session_store.h) and the cancel of a streamed answer. Answers are streamed by chat_send,
// which registers a cancel flag per session in AiState for as long as its stream runs.
#pragma once

namespace brenlo {

// Binds the chat commands to the command table.
void bind_chat_commands();

}  // namespace brenlo
