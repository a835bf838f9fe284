// Where a page's call goes: the backend hands over every message a page posts, with the label of
// its window and a way to reply; the router checks the IPC key, then runs a built-in command
// (after the window's capability allows it) or hands the call to the command dispatcher.
// Main thread only; replies are always given on the main thread, in the order they are ready.
// A page also asks for the bytes of a data route through the router, as one message, rather than
// through the application scheme, which hands the page a reply's body in pieces of a few KB.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lib/command_args.h"
#include "shell/data_routes.h"

namespace brenlo::shell {

using PageReply = std::function<void(const std::string& envelope)>;  // called exactly once

void handle_page_message(std::string_view label, std::string_view text, PageReply reply);

// The command of a page's request for the bytes of a data route: the message
// {"key": <the process's IPC key>, "cmd": "data|read", "args": {"path": <address>, "range": <"Range" header>}},
// where the address is a path of the application's origin as the page would fetch it (percent-encoded,
// a query ignored) and "range" may be left out.
inline constexpr std::string_view kDataReadCommand = "data|read";

// Answers a page's request for the bytes of a data route with the reply the application scheme
// gives the same window for the same address and "Range" header: the data routes alone decide who
// may have what. Besides: 400 for a message that is not such a request, 403 for one without the
// process key, 404 for an address no data route owns (the embedded files are not served here).
// `answer` is called exactly once, from any thread.
void handle_page_data_request(std::string_view label, std::string_view text, DataAnswer answer);

// Turns a channel argument of a call from window `label` into a channel: its messages are numbered
// in posting order (from any thread) and handed to the page on the main thread; the page passes
// them on in that order. Once a message finds the window closed, later posts answer false.
ChannelOpener page_channel_opener(std::string label);

}  // namespace brenlo::shell
