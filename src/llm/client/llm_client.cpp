/*
 * Empties a client's usage slot for the caller, and checks settings for a task by resolving the
 * provider's route first, since the route decides which texts must be filled.
 */
#include "llm/client/llm_client.h"

#include "lib/text.h"
#include "llm/client/presets.h"

namespace brenlo {

CallUsage take_call_usage(LlmClient& client) { return client.last_usage.take(); }

bool llm_model_set_up(const LlmConfig& config, LlmTask task) {
  const auto filled = [](const std::string& text) { return !trim_unicode(text).empty(); };
  switch (llm_route(config.provider)) {
    case LlmRoute::Mock: return true;
    case LlmRoute::Cli: return filled(task == LlmTask::Chat ? config.model_chat : config.model_ingest);
    case LlmRoute::Http:
      return filled(config.base_url) && filled(task == LlmTask::Chat ? config.model_chat : config.model_ingest);
  }
  return false;
}

}  // namespace brenlo
