/*
 * Converts the configuration between its structs and JSON, in both directions. Reading starts from
 * a struct with its defaults, lets JsonFields fill in what the object holds, and tests for an
 * error once after the last field. Writing first seals the secrets through the caller's
 * SecretSealer and builds an object only when that succeeded. Reading unseals nothing: secrets
 * come out as the file holds them, and load_app_config reveals them afterwards. The key names are
 * spelled out on both sides and must be changed together.
 */
#include "config/config_json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "config/url_credentials.h"
#include "path_guard/file_listing.h"

namespace brenlo {
namespace {

// Reads an enum of two values by exact, case-sensitive text: for the mode, "online" is accepted
// and "Online" is answered with "unknown variant `Online`, expected `offline` or `online`".
template <typename Enum>
JsonRead<Enum> read_variant(const Json& value, std::string_view first, Enum first_value, std::string_view second,
                            Enum second_value) {
  // Must come before get_ref, which throws when the value is not a string.
  if (!value.is_string()) return std::unexpected(invalid_json_type(value, "variant identifier"));
  const auto& text = value.get_ref<const std::string&>();
  if (text == first) return first_value;
  if (text == second) return second_value;
  return std::unexpected("unknown variant `" + text + "`, expected `" + std::string(first) + "` or `" +
                         std::string(second) + "`");
}

JsonRead<DataSourceMode> read_mode(const Json& value) {
  return read_variant(value, "offline", DataSourceMode::Offline, "online", DataSourceMode::Online);
}

JsonRead<Repository> read_repository(const Json& value) {
  Repository repository;
  JsonFields fields(value, "struct Repository");
  fields.required("id", read_json_string, repository.id);
  fields.required("name", read_json_string, repository.name);
  fields.required("kind", repository_kind_from_json, repository.kind);
  // When "local" is missing, the ignore list stays empty; when the object is there without
  // "ignore", offline_config_from_json supplies the default names.
  fields.optional("local", offline_config_from_json, repository.local);
  fields.optional("remote", remote_config_from_json, repository.remote);
  fields.optional("proxy", proxy_config_from_json, repository.proxy);
  fields.optional("created_at", read_json_string, repository.created_at);
  fields.optional("updated_at", read_json_string, repository.updated_at);
  if (fields.error()) return std::unexpected(*fields.error());
  return repository;
}

// One bad entry refuses the whole list, and with it the whole configuration: read_stored_config
// then reports the file as damaged and the load answers the defaults.
JsonRead<std::vector<Repository>> read_repositories(const Json& value) {
  if (!value.is_array()) return std::unexpected(invalid_json_type(value, "a sequence"));
  std::vector<Repository> repositories;
  for (const Json& item : value) {
    auto repository = read_repository(item);
    if (!repository) return std::unexpected(std::move(repository.error()));
    repositories.push_back(std::move(*repository));
  }
  return repositories;
}

// Every field is optional, so an older or shorter object keeps the struct's defaults, such as
// 131072 for context_size. The stored numbers are bounded later, by bound_stored_numbers during
// the load.
JsonRead<LlmConfig> read_llm(const Json& value) {
  LlmConfig llm;
  JsonFields fields(value, "struct LlmConfig");
  fields.optional("provider", read_json_string, llm.provider);
  fields.optional("base_url", read_json_string, llm.base_url);
  fields.optional("api_key", read_json_optional_string, llm.api_key);
  fields.optional("model_chat", read_json_string, llm.model_chat);
  fields.optional("model_ingest", read_json_string, llm.model_ingest);
  fields.optional("api_mode", read_json_string, llm.api_mode);
  fields.optional("context_size", read_json_u32, llm.context_size);
  fields.optional("temperature", read_json_f32, llm.temperature);
  fields.optional("max_tokens", read_json_u32, llm.max_tokens);
  fields.optional("timeout_ms", read_json_u64, llm.timeout_ms);
  if (fields.error()) return std::unexpected(*fields.error());
  return llm;
}

// No secret is written as null, without calling `seal`; an empty string is still a secret and goes
// through it. `field` must be the name that reveal_secrets uses for the same value, since
// protecting and unprotecting are both given it.
std::expected<Json, std::string> sealed_secret(const std::optional<std::string>& secret, std::string_view field,
                                               const SecretSealer& seal) {
  if (!secret) return Json(nullptr);
  auto sealed = seal(field, *secret);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  return Json(std::move(*sealed));
}

// A URL that carries a user name and password is stored like a secret.
std::expected<Json, std::string> stored_url(const std::string& url, std::string_view field, const SecretSealer& seal) {
  // A URL that is still in protected form, because it could not be opened at load, comes out
  // unchanged either way: written as it is here, or passed through by the seal that
  // serialize_config supplies.
  if (!url_has_credentials(url)) return Json(url);
  return sealed_secret(url, field, seal);
}

// Starts from the plain form and replaces its "url", so the unsealed URL does not leave this
// function when it carries credentials. The JSON key is "url" but the sealing name is "proxy_url",
// the one reveal_proxy uses. Without a URL the null from to_json stays.
std::expected<Json, std::string> proxy_to_json(const ProxyConfig& proxy, const SecretSealer& seal) {
  Json json = to_json(proxy);
  if (proxy.url) {
    auto url = stored_url(*proxy.url, "proxy_url", seal);
    if (!url) return std::unexpected(std::move(url.error()));
    json["url"] = std::move(*url);
  }
  return json;
}

std::expected<Json, std::string> remote_to_json(const RemoteConfig& remote, const SecretSealer& seal) {
  auto base_url = stored_url(remote.base_url, "base_url", seal);
  if (!base_url) return std::unexpected(std::move(base_url.error()));
  auto token = sealed_secret(remote.token, "token", seal);
  if (!token) return std::unexpected(std::move(token.error()));
  // "base_url", "timeout_ms" and "verify_tls" are required by remote_config_from_json, so leaving
  // one out here would make the saved file unreadable at the next load.
  Json json = Json::object();
  json["base_url"] = std::move(*base_url);
  json["project_id"] = optional_text_json(remote.project_id);
  json["token"] = std::move(*token);
  json["timeout_ms"] = remote.timeout_ms;
  json["verify_tls"] = remote.verify_tls;
  return json;
}

std::expected<Json, std::string> repository_to_json(const Repository& repository, const SecretSealer& seal) {
  auto remote = remote_to_json(repository.remote, seal);
  if (!remote) return std::unexpected(std::move(remote.error()));
  auto proxy = proxy_to_json(repository.proxy, seal);
  if (!proxy) return std::unexpected(std::move(proxy.error()));
  Json json = Json::object();
  json["id"] = repository.id;
  json["name"] = repository.name;
  // Must be a text that repository_kind_from_json accepts, as "kind" is a required field.
  json["kind"] = kind_name(repository.kind);
  json["local"] = to_json(repository.local);
  json["remote"] = std::move(*remote);
  json["proxy"] = std::move(*proxy);
  json["created_at"] = repository.created_at;
  json["updated_at"] = repository.updated_at;
  return json;
}

// The shortest decimal that reads back as the same float (0.2 stays "0.2", 1 is written "1.0"),
// carried as the double of that decimal so that the JSON writer prints it unchanged. A value with
// no JSON form (infinite, NaN) is written as the default, so that the file stays readable.
Json temperature_json(float temperature) {
  if (!std::isfinite(temperature)) temperature = LlmConfig{}.temperature;
  char digits[32];
  // to_chars writes no terminating null, so it is offered 31 of the 32 bytes and the last is kept
  // for the null that strtod needs. Converting 0.2f straight to double would give about
  // 0.200000003, and that is what the file would show.
  const auto written = std::to_chars(digits, digits + sizeof digits - 1, temperature);
  *written.ptr = '\0';
  return Json(std::strtod(digits, nullptr));
}

std::expected<Json, std::string> llm_to_json(const LlmConfig& llm, const SecretSealer& seal) {
  // Sealed under the same name as a remote service's URL, which is also how reveal_url opens both.
  auto base_url = stored_url(llm.base_url, "base_url", seal);
  if (!base_url) return std::unexpected(std::move(base_url.error()));
  auto api_key = sealed_secret(llm.api_key, "api_key", seal);
  if (!api_key) return std::unexpected(std::move(api_key.error()));
  Json json = Json::object();
  json["provider"] = llm.provider;
  json["base_url"] = std::move(*base_url);
  json["api_key"] = std::move(*api_key);
  json["model_chat"] = llm.model_chat;
  json["model_ingest"] = llm.model_ingest;
  json["api_mode"] = llm.api_mode;
  json["context_size"] = llm.context_size;
  json["temperature"] = temperature_json(llm.temperature);
  json["max_tokens"] = llm.max_tokens;
  json["timeout_ms"] = llm.timeout_ms;
  return json;
}

}  // namespace

// These two texts are the ones read_mode compares with; a change to one side alone would make
// saved files fail to load.
std::string_view mode_name(DataSourceMode mode) { return mode == DataSourceMode::Online ? "online" : "offline"; }

std::string_view kind_name(RepositoryKind kind) { return kind == RepositoryKind::Remote ? "remote" : "local"; }

JsonRead<RepositoryKind> repository_kind_from_json(const Json& value) {
  return read_variant(value, "local", RepositoryKind::Local, "remote", RepositoryKind::Remote);
}

JsonRead<OfflineConfig> offline_config_from_json(const Json& value) {
  // The defaults are set before the fields are read, so they hold only when "ignore" is missing;
  // an explicit empty list stays empty.
  OfflineConfig offline{.root_path = std::nullopt,
                        .ignore = std::vector<std::string>(kDefaultIgnoreNames.begin(), kDefaultIgnoreNames.end())};
  JsonFields fields(value, "struct OfflineConfig");
  fields.optional("root_path", read_json_optional_string, offline.root_path);
  fields.optional("ignore", read_json_string_list, offline.ignore);
  if (fields.error()) return std::unexpected(*fields.error());
  return offline;
}

// Once the object is present, its address, timeout and TLS flag are required, although the struct
// has defaults for them. Those defaults serve a configuration that has no "remote" at all.
JsonRead<RemoteConfig> remote_config_from_json(const Json& value) {
  RemoteConfig remote;
  JsonFields fields(value, "struct RemoteConfig");
  fields.required("base_url", read_json_string, remote.base_url);
  fields.optional("project_id", read_json_optional_string, remote.project_id);
  fields.optional("token", read_json_optional_string, remote.token);
  fields.required("timeout_ms", read_json_u64, remote.timeout_ms);
  fields.required("verify_tls", read_json_bool, remote.verify_tls);
  if (fields.error()) return std::unexpected(*fields.error());
  return remote;
}

// As with the remote settings, both flags are required when the object is there. The URL is read
// whether or not the proxy is enabled, so switching it off does not lose it.
JsonRead<ProxyConfig> proxy_config_from_json(const Json& value) {
  ProxyConfig proxy;
  JsonFields fields(value, "struct ProxyConfig");
  fields.required("enabled", read_json_bool, proxy.enabled);
  fields.optional("url", read_json_optional_string, proxy.url);
  fields.required("bypass_local", read_json_bool, proxy.bypass_local);
  if (fields.error()) return std::unexpected(*fields.error());
  return proxy;
}

// Only "mode" is required: {"mode":"offline"} is a complete configuration with defaults for the
// rest. An active_repository_id that names no entry is accepted here, so readers must cope with
// one.
JsonRead<AppConfig> app_config_from_json(const Json& value) {
  AppConfig config;
  JsonFields fields(value, "struct AppConfig");
  fields.required("mode", read_mode, config.mode);
  fields.optional("offline", offline_config_from_json, config.offline);
  fields.optional("remote", remote_config_from_json, config.remote);
  fields.optional("proxy", proxy_config_from_json, config.proxy);
  fields.optional("locale", read_json_string, config.locale);
  fields.optional("repositories", read_repositories, config.repositories);
  fields.optional("active_repository_id", read_json_optional_string, config.active_repository_id);
  fields.optional("llm", read_llm, config.llm);
  if (fields.error()) return std::unexpected(*fields.error());
  return config;
}

// An absent text is written as an explicit null, so the key is present in the file either way.
Json optional_text_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json to_json(const OfflineConfig& offline) {
  Json json = Json::object();
  json["root_path"] = optional_text_json(offline.root_path);
  json["ignore"] = offline.ignore;
  return json;
}

// Writes the URL in plain text, credentials included. For the stored file go through
// proxy_to_json, which seals it.
Json to_json(const ProxyConfig& proxy) {
  Json json = Json::object();
  json["enabled"] = proxy.enabled;
  json["url"] = optional_text_json(proxy.url);
  json["bypass_local"] = proxy.bypass_local;
  return json;
}

// The first secret that cannot be sealed ends the conversion with its error.
// save_app_config_locked serializes before it moves or writes a file, so such a failure leaves the
// stored configuration as it was.
std::expected<Json, std::string> app_config_to_json(const AppConfig& config, const SecretSealer& seal) {
  auto remote = remote_to_json(config.remote, seal);
  if (!remote) return std::unexpected(std::move(remote.error()));
  auto proxy = proxy_to_json(config.proxy, seal);
  if (!proxy) return std::unexpected(std::move(proxy.error()));
  // Created as an array so that an empty list is written as []; a default Json value would be
  // null, which read_repositories refuses.
  Json repositories = Json::array();
  for (const Repository& repository : config.repositories) {
    auto json = repository_to_json(repository, seal);
    if (!json) return std::unexpected(std::move(json.error()));
    repositories.push_back(std::move(*json));
  }
  auto llm = llm_to_json(config.llm, seal);
  if (!llm) return std::unexpected(std::move(llm.error()));

  Json json = Json::object();
  json["mode"] = mode_name(config.mode);
  json["offline"] = to_json(config.offline);
  json["remote"] = std::move(*remote);
  json["proxy"] = std::move(*proxy);
  json["locale"] = config.locale;
  json["repositories"] = std::move(repositories);
  json["active_repository_id"] = optional_text_json(config.active_repository_id);
  json["llm"] = std::move(*llm);
  return json;
}

}  // namespace brenlo
