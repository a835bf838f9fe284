/*
 * Builds the JSON that shows the settings to the front end. The repository list and the
 * data-source view share remote_view and proxy_view, so the token is replaced and URL credentials
 * are masked in one place for both.
 */
#include "commands/config_views.h"

#include "config/config_json.h"
#include "config/secret_view.h"
#include "config/url_credentials.h"

namespace brenlo {
namespace {

// The proxy as stored, its credentials masked.
Json proxy_view(const ProxyConfig& proxy) {
  Json json = to_json(proxy);
  // Overwrites the unmasked URL that to_json has just put there, so the object must not be handed
  // out before this line.
  if (proxy.url) json["url"] = url_with_masked_credentials(*proxy.url);
  return json;
}

// Fields are named one by one, so a field added to Repository stays hidden until it is listed
// here.
Json repository_view(const Repository& repository) {
  Json json = Json::object();
  json["id"] = repository.id;
  json["name"] = repository.name;
  json["kind"] = kind_name(repository.kind);
  json["local"] = to_json(repository.local);
  json["remote"] = remote_view(repository.remote);
  json["proxy"] = proxy_view(repository.proxy);
  json["created_at"] = repository.created_at;
  json["updated_at"] = repository.updated_at;
  return json;
}

}  // namespace

Json remote_view(const RemoteConfig& remote) {
  Json json = Json::object();
  // The masked text may come back with a save; set_data_source_config then passes it with the
  // stored URL to url_keeping_stored_credentials.
  json["base_url"] = url_with_masked_credentials(remote.base_url);
  json["project_id"] = optional_text_json(remote.project_id);
  json["timeout_ms"] = remote.timeout_ms;
  json["verify_tls"] = remote.verify_tls;
  json["has_token"] = secret_is_set(remote.token);
  json["token_hint"] = optional_text_json(secret_hint(remote.token));
  return json;
}

Json repository_list_view(const AppConfig& config) {
  Json repositories = Json::array();
  for (const Repository& repository : config.repositories) repositories.push_back(repository_view(repository));
  Json json = Json::object();
  json["repositories"] = std::move(repositories);
  json["active_id"] = optional_text_json(config.active_repository_id);
  return json;
}

Json data_source_view(const AppConfig& config) {
  Json json = Json::object();
  json["mode"] = mode_name(config.mode);
  json["offline"] = to_json(config.offline);
  json["proxy"] = proxy_view(config.proxy);
  json["remote"] = remote_view(config.remote);
  json["locale"] = config.locale;
  return json;
}

}  // namespace brenlo
