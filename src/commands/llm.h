// The LLM settings and usage commands: llm_get_config and llm_set_config (the settings page's
// view of the `llm` configuration, the key shown only as a flag and a hint) and llm_get_usage
// (the token totals), all synchronous; and llm_test_connection (asynchronous), which always
// answers {ok, message} and never an error.
#pragma once

namespace brenlo {

void bind_llm_commands();

}  // namespace brenlo
