// The locale commands: get_app_locale answers the stored locale text as it is; set_app_locale
// switches the process-wide UI language at once and stores "en-US" or "zh-CN". A locale text that
// is not UTF-8 or longer than any language tag is refused ("语言代码不合法") and changes nothing.
#pragma once

namespace brenlo {

void bind_locale_commands();

}  // namespace brenlo
