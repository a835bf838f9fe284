/*
 * Holds one mutex-guarded flag for the whole process; parsing a locale only returns a language and
 * leaves that flag as it is.
 */
#include "lib/ui_language.h"

#include <mutex>
#include <string>

#include "lib/text.h"

namespace brenlo {
namespace {

struct LanguageCell {
  std::mutex mutex;
  bool english = false;
};

// Built on the first call, which C++ makes thread-safe, so it is ready whenever first needed.
LanguageCell& cell() {
  static LanguageCell instance;
  return instance;
}

}  // namespace

bool ui_language_is_english() {
  std::lock_guard lock(cell().mutex);
  return cell().english;
}

void set_ui_language(bool english) {
  std::lock_guard lock(cell().mutex);
  cell().english = english;
}

UiLanguage parse_ui_language(std::string_view locale) {
  std::string normalized = ascii_lower(trim_unicode(locale));
  for (char& c : normalized) {
    if (c == '_') c = '-';
  }
  return normalized == "en" || normalized == "en-us" ? UiLanguage::English : UiLanguage::Chinese;
}

}  // namespace brenlo
