/*
 * Builds the notice's four strings in one of two languages, with the window title inserted into
 * the heading.
 */
#include "shell/unresponsive_page_texts.h"

namespace brenlo::shell {

UnresponsivePageTexts unresponsive_page_texts(std::string_view window_title, bool english) {
  const std::string title(window_title);
  if (english) {
    // The values follow the struct's field order: heading, detail, wait, stop.
    return {"The page “" + title + "” is not responding",
            "You can wait for it, or stop it: a stopped page is loaded again without the note that was open.",
            "Wait", "Stop page"};
  }
  return {"页面“" + title + "”没有响应", "可以继续等待，或停止它：停止后页面会重新载入，但不再打开当时打开的笔记。", "等待",
          "停止页面"};
}

}  // namespace brenlo::shell
