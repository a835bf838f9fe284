// The context of the model exchanges of one command (a chat turn, an ingest job, the connection
// test): a copy of the LLM settings taken when the command began, the folder the `claude` client
// runs in, and the counts of the last exchange.
//
// Each command builds its own client and keeps it for as long as it talks to the model; clients
// share nothing, so later changes to the stored settings never reach a command already running.
#pragma once

#include <filesystem>
#include <optional>

#include "config/app_config.h"
#include "llm/client/usage.h"

namespace brenlo {

struct LlmClient {
  LlmConfig config;
  // Where the `claude` client runs: the repository root when the active repository has a
  // knowledge layout; absent means the process's current folder.
  std::optional<std::filesystem::path> working_dir;
  // Filled by each counted exchange, emptied by a mock reply.
  CallUsageSlot last_usage;
};

// The counts of the client's last exchange, leaving its slot empty; an empty slot reads as zero
// counts, not estimated.
CallUsage take_call_usage(LlmClient& client);

// Whether the settings name a model that `task` can ask: the provider "mock" needs nothing, the
// local `claude` client the task's model, an HTTP provider (any id that is no preset included)
// its base URL as well; a text counts when it is not blank after trimming.
bool llm_model_set_up(const LlmConfig& config, LlmTask task);

}  // namespace brenlo
