// The data-source settings commands: get_data_source_config answers the stored data-source
// fields (mode, offline, remote, proxy) with the locale, the token only as has_token/token_hint;
// set_data_source_config replaces those fields (a blank token keeps the stored one) and leaves
// the repositories, the LLM settings and the locale as they are; take_config_notice answers, once,
// the file name under which a damaged configuration was kept aside ({damaged_file}, else null).
#pragma once

namespace brenlo {

void bind_data_source_commands();

}  // namespace brenlo
