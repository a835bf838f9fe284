// The process-wide language of the back end's own texts: Chinese (the default) or English.
// Read from any thread; the lock is held only for the single read or store.
#pragma once

#include <string_view>

namespace brenlo {

enum class UiLanguage { Chinese, English };

bool ui_language_is_english();
void set_ui_language(bool english);

// English only when the locale, trimmed, ASCII-lower-cased and with "_" turned into "-",
// is exactly "en" or "en-us". Never fails.
UiLanguage parse_ui_language(std::string_view locale);

}  // namespace brenlo
