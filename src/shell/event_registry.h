// Who listens to which event. A listener lives in the page of one window and has a handler id
// that only that page knows. It either listens for any target, or for events addressed to one
// window label (a page may watch another window, e.g. for its close request).
//
// Delivery rules: an event emitted to all reaches every listener of its name; an event emitted
// to label L reaches the listeners that watch L, and the listeners for any target that live in
// window L itself; nothing else.
//
// Used on the GTK main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenlo::shell {

struct EventListener {
  std::string window;                 // label of the window whose page listens
  std::uint64_t handler = 0;          // the page's own id for the handler
  std::string event;                  // event name
  std::optional<std::string> target;  // watched window label; nullopt for any target
};

struct EventRegistry {
  std::vector<EventListener> listeners;
};

// The handlers of one window that an event reaches.
struct EventDelivery {
  std::string window;
  std::vector<std::uint64_t> handlers;
};

void add_listener(EventRegistry& registry, EventListener listener);
void remove_listener(EventRegistry& registry, std::string_view window, std::uint64_t handler);

// Drops every listener of a window's page (the page was replaced, or the window is gone).
void drop_window_listeners(EventRegistry& registry, std::string_view window);

// Where an event goes; `target` nullopt means emitted to all. Windows in first-listener order.
std::vector<EventDelivery> event_recipients(const EventRegistry& registry, std::string_view event,
                                            std::optional<std::string_view> target);

// Event names a page may listen to and emit: 1 to 128 characters out of letters, digits, "-",
// "/", ":" and "_".
bool valid_event_name(std::string_view name);

}  // namespace brenlo::shell
