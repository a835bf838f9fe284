#include "shell/page_delivery.h"

#include "shell/backend.h"

namespace brenlo::shell {
namespace {

void evaluate_in_window(std::string_view label, std::string_view script) {
  (void)evaluate_script(label, script);  // a window that has gone takes nothing
}

PageScriptSink& sink() {
  static PageScriptSink current = evaluate_in_window;
  return current;
}

}  // namespace

void deliver_to_page(std::string_view label, std::string_view script) { sink()(label, script); }

void set_page_script_sink(PageScriptSink replacement) {
  sink() = replacement != nullptr ? replacement : evaluate_in_window;
}

}  // namespace brenlo::shell
