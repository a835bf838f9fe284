#include "commands/locale.h"

#include "config/app_config.h"
#include "lib/dispatch.h"
#include "lib/text.h"
#include "lib/ui_language.h"

namespace brenlo {
namespace {

// Far longer than any language tag; a longer or garbled text is refused before anything changes.
constexpr std::size_t kMaxLocaleBytes = 64;

Json locale_reply(const std::string& locale) {
  Json reply = Json::object();
  reply["locale"] = locale;
  return reply;
}

Result<Json> set_app_locale(const std::string& requested) {
  if (requested.size() > kMaxLocaleBytes || !is_valid_utf8(requested)) {
    return fail(invalid_argument("语言代码不合法"));
  }
  const bool english = parse_ui_language(requested) == UiLanguage::English;
  // The flag switches even when the save below fails: this run keeps the chosen language.
  set_ui_language(english);
  const std::string stored = english ? "en-US" : "zh-CN";
  auto saved = update_app_config([&](AppConfig& config) -> Result<void> {
    config.locale = stored;
    return {};
  });
  if (!saved) return fail(saved.error());
  return locale_reply(stored);
}

}  // namespace

void bind_locale_commands() {
  bind_command("get_app_locale", [](CommandCall&) -> Result<Json> { return locale_reply(load_app_config().locale); });
  bind_command("set_app_locale", [](CommandCall& call) { return set_app_locale(call.args.text("locale")); });
}

}  // namespace brenlo
