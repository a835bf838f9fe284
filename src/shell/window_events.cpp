#include "shell/window_events.h"

#include "shell/backend.h"
#include "shell/data_routes.h"
#include "shell/page_delivery.h"
#include "shell/page_protocol.h"
#include "shell/shell_state.h"

namespace brenlo::shell {

void emit_event(std::string_view event, const Json& payload, std::optional<std::string_view> target) {
  for (const EventDelivery& delivery : event_recipients(shell_state().events, event, target)) {
    deliver_to_page(delivery.window, event_delivery_script(delivery.handlers, payload));
  }
}

void handle_close_request(std::string_view label) {
  if (!window_exists(label)) return;
  if (event_recipients(shell_state().events, kCloseRequestedEvent, label).empty()) {
    (void)destroy_window(label);
    return;
  }
  emit_event(kCloseRequestedEvent, Json(std::string(label)), label);
}

void handle_window_created(std::string_view label) { open_data_of_window(label); }

void handle_window_destroyed(std::string_view label) {
  drop_window_listeners(shell_state().events, label);
  forget_data_of_window(label);
  emit_event(kDestroyedEvent, Json(std::string(label)), label);
}

void handle_page_replaced(std::string_view label) { drop_window_listeners(shell_state().events, label); }

void handle_window_resized(std::string_view label) { emit_event(kResizedEvent, Json(nullptr), label); }

}  // namespace brenlo::shell
