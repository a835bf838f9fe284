#include "commands/locale.h"

#include "config/app_config.h"
#include "lib/dispatch.h"
#include "lib/ui_language.h"

namespace brenlo {
namespace {

Json locale_reply(const std::string& locale) {
  Json reply = Json::object();
  reply["locale"] = locale;
  return reply;
}

Result<Json> set_app_locale(const std::string& requested) {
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
