// Events between windows, and what the core does when the backend reports a window's life:
// close requests, destruction, a page replaced by another, a resize. Main thread only.
#pragma once

#include <optional>
#include <string_view>

#include "lib/json.h"

namespace brenlo::shell {

// Event names the shell sends itself; pages may listen to them but not emit them.
inline constexpr std::string_view kResizedEvent = "brenlo://resized";
inline constexpr std::string_view kCloseRequestedEvent = "brenlo://close-requested";
inline constexpr std::string_view kDestroyedEvent = "brenlo://destroyed";
inline constexpr std::string_view kShellEventPrefix = "brenlo://";

// Delivers an event by the rules of event_registry.h; `target` nullopt means to all windows.
void emit_event(std::string_view event, const Json& payload, std::optional<std::string_view> target);

// How long a page that watches a window's close request has to take it (to run the event's
// handlers; what they then ask the user may take as long as the user likes).
inline constexpr unsigned kCloseAnswerMilliseconds = 5000;

// A close was asked for (the window's close button, a page's close command, the back end). When
// some page watches the window's close request, it is told and decides; otherwise the window is
// destroyed now. So is a window none of whose watching pages could take the request (their web
// process has gone), or took it within kCloseAnswerMilliseconds (hung): a page never makes its
// window impossible to close.
void handle_close_request(std::string_view label);

// A page created the window `label`: the data routes of its kind may start on what they will serve it.
void handle_window_created(std::string_view label);

// The window is gone: its page's listeners and what the data routes keep for it are dropped, and
// the watchers of its label told.
void handle_window_destroyed(std::string_view label);

// The window's page was replaced (navigation or reload): its old listeners are dropped.
void handle_page_replaced(std::string_view label);

// The window's size changed, or it was maximized or restored (even without a change of size):
// pages that draw a maximize or restore button ask again on this event.
void handle_window_resized(std::string_view label);

}  // namespace brenlo::shell
