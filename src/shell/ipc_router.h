// Where a page's call goes: the backend hands over every message a page posts, with the label of
// its window and a way to reply; the router checks the IPC key, then runs a built-in command
// (after the window's capability allows it) or hands the call to the command dispatcher.
// Main thread only; replies are always given on the main thread, in the order they are ready.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace brenlo::shell {

using PageReply = std::function<void(const std::string& envelope)>;  // called exactly once

void handle_page_message(std::string_view label, std::string_view text, PageReply reply);

}  // namespace brenlo::shell
