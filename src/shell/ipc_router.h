// Where a page's call goes: the backend hands over every message a page posts, with the label of
// its window and a way to reply; the router checks the IPC key, then runs a built-in command
// (after the window's capability allows it) or hands the call to the command dispatcher, whose
// reply goes back as text or, when the page asked for it, in shared memory (reply_in_memory.h).
// Main thread only; replies are always given on the main thread, in the order they are ready.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lib/command_args.h"

namespace brenlo::shell {

using PageReply = std::function<void(const std::string& envelope)>;  // called exactly once

void handle_page_message(std::string_view label, std::string_view text, PageReply reply);

// Turns a channel argument of a call from window `label` into a channel: its messages are numbered
// in posting order (from any thread) and handed to the page on the main thread; the page passes
// them on in that order. Once a message finds the window closed, later posts answer false.
ChannelOpener page_channel_opener(std::string label);

}  // namespace brenlo::shell
