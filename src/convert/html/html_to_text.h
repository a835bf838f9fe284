// HTML to plain text (Markdown-like), for e-book chapters and MOBI text.
//
// The HTML is parsed leniently by libxml2 (any tag soup gives a tree; no network, no DTD), in the
// encoding its BOM or <meta charset> declares, else as UTF-8. The renderer writes blocks separated
// by blank lines, headings as "#" lines, lists with "* " or "1. " markers and indented
// continuations, block quotes with "> ", preformatted text in ``` fences, tables as pipe tables,
// and wraps running text at 120 columns (CJK characters count two). Scripts, styles, the head and
// images give nothing; links give their text.
#pragma once

#include <string>
#include <string_view>

#include "lib/app_error.h"

namespace brenlo {

inline constexpr int kHtmlTextWidth = 120;

// The text of the HTML, with "\r\n" turned into "\n"; empty for HTML without text. Fails only
// when the parser gives no document: internal error "HTML 转文本失败：<reason>".
Result<std::string> html_to_text(std::string_view html);

}  // namespace brenlo
