// The configuration records as JSON: the file form (keys in a fixed order, absent optional texts
// as null) and the readers with the file's shape rules, shared by the commands that receive these
// records from the front end.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "config/json_fields.h"

namespace brenlo {

std::string_view mode_name(DataSourceMode mode);    // "offline" / "online"
std::string_view kind_name(RepositoryKind kind);    // "local" / "remote"

// Readers. Secrets are read as the texts they are; turning a protected form back into plain text
// is the store's business.
JsonRead<AppConfig> app_config_from_json(const Json& value);
JsonRead<RepositoryKind> repository_kind_from_json(const Json& value);
// `local` / `offline` object: a missing `ignore` gives the lister's kDefaultIgnoreNames.
JsonRead<OfflineConfig> offline_config_from_json(const Json& value);
JsonRead<RemoteConfig> remote_config_from_json(const Json& value);
JsonRead<ProxyConfig> proxy_config_from_json(const Json& value);

// An optional text as a string or null.
Json optional_text_json(const std::optional<std::string>& text);

// Writers of the records as they stand in memory (a proxy URL with its credentials in clear: the
// views mask it, the file form protects it).
Json to_json(const OfflineConfig& offline);
Json to_json(const ProxyConfig& proxy);

// The file form. `seal(field, plain)` gives the text stored for each present secret ("token",
// "api_key", "base_url" for a service URL or "proxy_url" for a proxy URL that carries credentials); its failure is the result.
using SecretSealer = std::function<std::expected<std::string, std::string>(std::string_view field,
                                                                            const std::string& plain)>;
std::expected<Json, std::string> app_config_to_json(const AppConfig& config, const SecretSealer& seal);

}  // namespace brenlo
