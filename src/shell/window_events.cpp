#include "shell/window_events.h"

#include <memory>
#include <string>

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

namespace {

// A close request handed to pages: settled once a page has taken it or the window was destroyed
// for want of one, so that the window is never destroyed twice (a later window may take its label).
struct CloseAsk {
  std::string label;
  std::size_t waiting = 0;  // pages that have not yet said whether they could run the event
  bool settled = false;
};

void close_for_want_of_a_page(CloseAsk& ask) {
  if (ask.settled) return;
  ask.settled = true;
  (void)destroy_window(ask.label);
}

}  // namespace

void handle_close_request(std::string_view label) {
  if (!window_exists(label)) return;
  const auto recipients = event_recipients(shell_state().events, kCloseRequestedEvent, label);
  if (recipients.empty()) {
    (void)destroy_window(label);
    return;
  }
  auto ask = std::make_shared<CloseAsk>(CloseAsk{std::string(label), recipients.size(), false});
  const Json payload = Json(std::string(label));
  for (const EventDelivery& delivery : recipients) {
    const auto answered = [ask](bool ran) {
      if (ran) ask->settled = true;
      else if (--ask->waiting == 0) close_for_want_of_a_page(*ask);
    };
    if (!evaluate_script_answered(delivery.window, event_delivery_script(delivery.handlers, payload), answered)) {
      answered(false);
    }
  }
  // A page that has hung never answers: the window still closes, with what the page kept so far.
  run_on_main_thread_after(kCloseAnswerMilliseconds, [ask] { close_for_want_of_a_page(*ask); });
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
