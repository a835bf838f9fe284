/*
 * Sends scripts and memory files through two replaceable function pointers, which start out
 * pointing at the webview functions. The setters write through the references that the accessors
 * return, so a replacement takes effect from the next delivery. The pointers have no lock and rely
 * on main-thread use.
 */
#include "shell/page_delivery.h"

#include <utility>

#include "shell/backend.h"

namespace brenlo::shell {
namespace {

bool evaluate_in_window(std::string_view label, std::string_view script) {
  return evaluate_script(label, script).has_value();  // a window that has gone takes nothing
}

bool send_to_window(std::string_view label, std::uint64_t request, UniqueFd memory, std::uint64_t length) {
  return send_memory_to_page(label, request, std::move(memory), length).has_value();
}

PageScriptSink& script_sink() {
  static PageScriptSink current = evaluate_in_window;
  return current;
}

PageMemorySink& memory_sink() {
  static PageMemorySink current = send_to_window;
  return current;
}

}  // namespace

bool deliver_to_page(std::string_view label, std::string_view script) { return script_sink()(label, script); }

void set_page_script_sink(PageScriptSink replacement) {
  script_sink() = replacement != nullptr ? replacement : evaluate_in_window;
}

bool deliver_memory_to_page(std::string_view label, std::uint64_t request, UniqueFd memory, std::uint64_t length) {
  // The descriptor moves into the sink, so the caller no longer owns it even when the answer is
  // false.
  return memory_sink()(label, request, std::move(memory), length);
}

void set_page_memory_sink(PageMemorySink replacement) {
  memory_sink() = replacement != nullptr ? replacement : send_to_window;
}

}  // namespace brenlo::shell
