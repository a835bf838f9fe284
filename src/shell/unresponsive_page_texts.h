// The texts of the window's own notice that its page stopped answering, in the back end's
// language: the page cannot show them itself, since it does not answer.
#pragma once

#include <string>
#include <string_view>

namespace brenlo::shell {

struct UnresponsivePageTexts {
  std::string heading;  // names the window
  std::string detail;
  std::string wait;     // the button that leaves the page running
  std::string stop;     // the button that ends its process
};

// The texts for the window titled `window_title`, in Chinese or, when `english`, in English.
UnresponsivePageTexts unresponsive_page_texts(std::string_view window_title, bool english);

}  // namespace brenlo::shell
