// The managed state of the AI commands: the knowledge-ingest jobs of this process and the cancel
// flags of the chat answers being streamed. One instance per process, empty at start.
//
// The two registries have separate mutexes and no code holds both. A cancel flag is shared between
// the registry and the job or stream that polls it. The ingest registry is reference-counted so a
// running job keeps it alive on its own; the knowledge module makes it on first use
// (ingest_registry_of), so this state needs nothing of that module.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "ai_state/cancel_flag.h"

namespace brenlo {

struct IngestRegistry;

struct AiState {
  std::once_flag ingest_made;
  std::shared_ptr<IngestRegistry> ingest;  // null until ingest_registry_of first runs

  std::mutex chat_mutex;
  std::unordered_map<std::string, CancelFlag> chat_cancels;  // session id -> flag

  // The longest chat answer taken; nullopt: the transports' own limit on a reply. Set before the
  // first command runs (tests bound it lower).
  std::optional<std::size_t> chat_answer_limit;
};

// Gives the answer now starting in a session a fresh cancel flag (false). An entry already under
// that id is replaced: its answer keeps its flag, which cancel_chat can no longer reach.
CancelFlag register_chat_run(AiState& state, const std::string& session_id);

// Removes the session's entry, whichever answer registered it.
void remove_chat_run(AiState& state, const std::string& session_id);

// Sets the cancel flag of a session's running answer; false when the session has none.
bool cancel_chat(AiState& state, const std::string& session_id);

}  // namespace brenlo
