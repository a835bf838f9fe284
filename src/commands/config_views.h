// How the stored settings are shown to the front end: as stored, except that a secret becomes
// `has_token` and `token_hint` (secret_view.h) and the credentials of a service or proxy URL are
// masked (url_credentials.h); neither leaves the back end.
#pragma once

#include "config/app_config.h"
#include "lib/json.h"

namespace brenlo {

// {base_url, project_id, timeout_ms, verify_tls, has_token, token_hint}
Json remote_view(const RemoteConfig& remote);

// RepositoryListView: {repositories: [RepositoryView...], active_id}.
Json repository_list_view(const AppConfig& config);

// DataSourceConfigView: {mode, offline, proxy, remote (remote_view), locale}.
Json data_source_view(const AppConfig& config);

}  // namespace brenlo
