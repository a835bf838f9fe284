#include "commands/data_source.h"

#include <any>

#include "commands/config_views.h"
#include "config/config_json.h"
#include "config/setting_rules.h"
#include "config/url_credentials.h"
#include "lib/dispatch.h"
#include "lib/text.h"
#include "lib/timestamp.h"

namespace brenlo {
namespace {

// The `config` argument has the form of the whole stored record and is read by its rules.
std::expected<std::any, std::string> read_config_argument(const Json& value) {
  if (auto problem = check_input_bounds(value)) return std::unexpected(*problem);
  auto config = app_config_from_json(value);
  if (!config) return std::unexpected(std::move(config.error()));
  return std::any(std::move(*config));
}

Result<Json> set_data_source_config(const AppConfig& given) {
  if (auto valid = check_remote_settings(given.remote); !valid) return fail(valid.error());
  if (auto valid = check_proxy_settings(given.proxy); !valid) return fail(valid.error());
  auto saved = update_app_config([&](AppConfig& config) -> Result<void> {
    std::optional<std::string> token = std::move(config.remote.token);
    const std::string stored_url = std::move(config.remote.base_url);
    config.mode = given.mode;
    config.offline = given.offline;
    config.remote = given.remote;
    config.remote.base_url = url_keeping_stored_credentials(given.remote.base_url, stored_url);
    const std::string stored_proxy = config.proxy.url.value_or("");
    config.proxy = given.proxy;
    if (given.proxy.url) config.proxy.url = url_keeping_stored_credentials(*given.proxy.url, stored_proxy);
    // A blank token in the form means "keep the stored one"; a token cannot be removed here.
    if (!given.remote.token || trim_unicode(*given.remote.token).empty()) config.remote.token = std::move(token);
    return {};
  });
  if (!saved) return fail(saved.error());
  Json reply = Json::object();
  reply["config"] = data_source_view(*saved);
  reply["saved_at"] = now_utc_timestamp();
  return reply;
}

// {damaged_file}: the name under which a damaged configuration was kept aside since the last call,
// or null; answered once, so that the front end tells the user once.
Json config_notice() {
  Json reply = Json::object();
  reply["damaged_file"] = optional_text_json(take_kept_damaged_file_name());
  return reply;
}

}  // namespace

void bind_data_source_commands() {
  bind_command("take_config_notice", [](CommandCall&) -> Result<Json> { return config_notice(); });
  bind_command("get_data_source_config",
               [](CommandCall&) -> Result<Json> { return data_source_view(load_app_config()); });
  bind_command(
      "set_data_source_config",
      [](CommandCall& call) { return set_data_source_config(call.args.record<AppConfig>("config")); },
      read_config_argument);
}

}  // namespace brenlo
