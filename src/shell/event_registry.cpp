/*
 * Keeps the listeners of all windows in one vector, in the order they were added, and works out
 * which handlers an event reaches. Nothing is sent from here: event_recipients returns copies of
 * labels and handler ids, so the registry may change while the caller delivers them.
 */
#include "shell/event_registry.h"

#include <algorithm>

namespace brenlo::shell {
namespace {

// A watched target replaces the listener's own window: a listener in "main" watching "mdview-1"
// gets events sent to "mdview-1", not those sent to "main".
bool reaches(const EventListener& listener, std::optional<std::string_view> target) {
  if (!target) return true;
  return listener.target ? *listener.target == *target : listener.window == *target;
}

}  // namespace

// Duplicates are kept: a handler added twice for one event is listed twice in its delivery, and
// one remove_listener call drops both.
void add_listener(EventRegistry& registry, EventListener listener) {
  registry.listeners.push_back(std::move(listener));
}

void remove_listener(EventRegistry& registry, std::string_view window, std::uint64_t handler) {
  std::erase_if(registry.listeners, [&](const EventListener& listener) {
    return listener.window == window && listener.handler == handler;
  });
}

void drop_window_listeners(EventRegistry& registry, std::string_view window) {
  std::erase_if(registry.listeners, [&](const EventListener& listener) { return listener.window == window; });
}

std::vector<EventDelivery> event_recipients(const EventRegistry& registry, std::string_view event,
                                            std::optional<std::string_view> target) {
  std::vector<EventDelivery> deliveries;
  for (const EventListener& listener : registry.listeners) {
    if (listener.event != event || !reaches(listener, target)) continue;
    auto delivery = std::find_if(deliveries.begin(), deliveries.end(),
                                 [&](const EventDelivery& d) { return d.window == listener.window; });
    // Inserting invalidates the old end iterator, so the returned position is used for the push
    // below.
    if (delivery == deliveries.end()) delivery = deliveries.insert(deliveries.end(), {listener.window, {}});
    delivery->handlers.push_back(listener.handler);
  }
  return deliveries;
}

bool valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

}  // namespace brenlo::shell
