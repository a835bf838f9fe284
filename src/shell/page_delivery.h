// How the core hands something to the page of a window: a script (events and channel messages),
// or a memory file of bytes for the page's shared-bytes receiver (shell/shared_bytes.h).
// The shell gives them to the window's webview; a test may record them instead. Main thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/unique_fd.h"

namespace brenlo::shell {

// Answers false when no window has that label any more.
using PageScriptSink = bool (*)(std::string_view label, std::string_view script);

bool deliver_to_page(std::string_view label, std::string_view script);

// Replaces where scripts go (nullptr restores the webview); for tests.
void set_page_script_sink(PageScriptSink sink);

// Hands the page of window `label` the sealed memory file `memory` of `length` bytes as the answer
// to its request number `request`. Answers false, and hands nothing, when no window has that label
// or its page is not on the application's origin.
using PageMemorySink = bool (*)(std::string_view label, std::uint64_t request, UniqueFd memory, std::uint64_t length);

bool deliver_memory_to_page(std::string_view label, std::uint64_t request, UniqueFd memory, std::uint64_t length);

// Replaces where memory files go (nullptr restores the webview); for tests.
void set_page_memory_sink(PageMemorySink sink);

}  // namespace brenlo::shell
