#include "commands/llm.h"

#include "config/app_config.h"
#include "config/setting_rules.h"
#include "config/url_credentials.h"
#include "knowledge/store/knowledge_layout.h"
#include "lib/dispatch.h"
#include "lib/runtime.h"
#include "llm/client/config.h"
#include "llm/client/connection_test.h"
#include "llm/client/llm_client.h"
#include "llm/client/usage.h"

namespace brenlo {
namespace {

Result<Json> get_llm_config() { return build_llm_config_view(ensure_repository_list().llm); }

// The whole change happens under the configuration lock, so a key saved by another call in the
// meantime is the one kept when the input carries none.
Result<Json> set_llm_config(const LlmConfigInput& input) {
  if (auto valid = check_llm_settings(input.settings); !valid) return fail(valid.error());
  auto saved = update_app_config([&](AppConfig& config) -> Result<void> {
    add_repository_from_data_source(config);
    const std::string stored_url = config.llm.base_url;
    config.llm = merge_llm_config(input, config.llm.api_key);
    config.llm.base_url = url_keeping_stored_credentials(config.llm.base_url, stored_url);
    return {};
  });
  if (!saved) return fail(saved.error());
  return build_llm_config_view(saved->llm);
}

Result<Json> get_llm_usage() {
  auto totals = read_token_usage();
  if (!totals) return fail(totals.error());
  return usage_totals_to_json(*totals);
}

// The settings as stored now; the `claude` client runs in the repository root when the active
// repository has a knowledge layout. The probe blocks, so it runs on the blocking pool.
Result<Json> test_llm_connection_command() {
  return run_blocking([]() -> Result<Json> {
    const AppConfig config = ensure_repository_list();
    LlmClient client{.config = config.llm};
    if (auto layout = resolve_knowledge_layout(config)) client.working_dir = layout->root;
    return test_llm_connection(client);
  });
}

}  // namespace

void bind_llm_commands() {
  bind_command("llm_get_config", [](CommandCall&) { return get_llm_config(); });
  bind_command(
      "llm_set_config", [](CommandCall& call) { return set_llm_config(call.args.record<LlmConfigInput>("input")); },
      read_llm_config_input);
  bind_command("llm_get_usage", [](CommandCall&) { return get_llm_usage(); });
  bind_command("llm_test_connection", [](CommandCall&) { return test_llm_connection_command(); });
}

}  // namespace brenlo
