// The managed state of the AI commands: the knowledge-ingest jobs of this process and the cancel
// flags of the chat answers being streamed. One instance per process, empty at start.
//
// The two registries have separate mutexes and no code holds both. A cancel flag is shared between
// the registry and the job or stream that polls it.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "lib/json.h"

namespace brenlo {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct IngestRegistry {
  std::map<std::string, Json> jobs;  // job id -> its snapshot record, as replies carry it
  std::unordered_map<std::string, CancelFlag> cancel_flags;
};

struct AiState {
  std::mutex ingest_mutex;
  IngestRegistry ingest;

  std::mutex chat_mutex;
  std::unordered_map<std::string, CancelFlag> chat_cancels;  // session id -> flag
};

// Sets the cancel flag of a session's running answer; false when the session has none.
bool cancel_chat(AiState& state, const std::string& session_id);

}  // namespace brenlo
