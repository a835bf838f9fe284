// The locale commands: get_app_locale answers the stored locale text as it is; set_app_locale
// switches the process-wide UI language at once and stores "en-US" or "zh-CN".
#pragma once

namespace brenlo {

void bind_locale_commands();

}  // namespace brenlo
