#include "llm/client/llm_client.h"

namespace brenlo {

CallUsage take_call_usage(LlmClient& client) { return client.last_usage.take(); }

}  // namespace brenlo
