// Sets the process-wide UI language for one test and restores Chinese afterwards.
#pragma once

#include "lib/ui_language.h"

namespace brenlo {

class LanguageGuard {
 public:
  explicit LanguageGuard(bool english) { set_ui_language(english); }
  ~LanguageGuard() { set_ui_language(false); }
  LanguageGuard(const LanguageGuard&) = delete;
  LanguageGuard& operator=(const LanguageGuard&) = delete;
};

}  // namespace brenlo
