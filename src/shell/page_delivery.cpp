#include "shell/page_delivery.h"

#include "shell/backend.h"

namespace brenlo::shell {
namespace {

bool evaluate_in_window(std::string_view label, std::string_view script) {
  return evaluate_script(label, script).has_value();  // a window that has gone takes nothing
}

PageScriptSink& sink() {
  static PageScriptSink current = evaluate_in_window;
  return current;
}

}  // namespace

bool deliver_to_page(std::string_view label, std::string_view script) { return sink()(label, script); }

void set_page_script_sink(PageScriptSink replacement) {
  sink() = replacement != nullptr ? replacement : evaluate_in_window;
}

}  // namespace brenlo::shell
