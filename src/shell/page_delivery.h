// How the core hands a script to the page of a window (events and channel messages). The shell
// gives it to the window's webview; a test may record the scripts instead. Main thread only.
#pragma once

#include <string_view>

namespace brenlo::shell {

// Answers false when no window has that label any more.
using PageScriptSink = bool (*)(std::string_view label, std::string_view script);

bool deliver_to_page(std::string_view label, std::string_view script);

// Replaces where scripts go (nullptr restores the webview); for tests.
void set_page_script_sink(PageScriptSink sink);

}  // namespace brenlo::shell
