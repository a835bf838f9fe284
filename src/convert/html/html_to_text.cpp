#include "convert/html/html_to_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <climits>
#include <memory>

#include "convert/html/html_render.h"
#include "lib/text.h"

namespace brenlo {
namespace {

using HtmlDocument = std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)>;

HtmlDocument parse_html(std::string_view html, const char* encoding) {
  static const bool initialised = (xmlInitParser(), true);  // once, before any thread parses
  (void)initialised;
  // XML_PARSE_HUGE: without it libxml2 cuts text nodes at 10 MB and drops what lies deeper than
  // 256 elements, silently. The input is bounded by its callers; the renderer bounds its depth.
  constexpr int kOptions =
      HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | XML_PARSE_HUGE;
  return {htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, encoding, kOptions), xmlFreeDoc};
}

bool starts_with_utf16_bom(std::string_view html) {
  return html.starts_with("\xFF\xFE") || html.starts_with("\xFE\xFF");
}

// libxml2 reads the encoding a BOM or <meta charset> declares. Text that declares none and is not
// valid UTF-8 would make it switch to Latin-1 halfway (mojibake for the rest): such text is read
// as UTF-8 with the bad bytes replaced.
HtmlDocument parse_in_declared_encoding(std::string_view html) {
  HtmlDocument document = parse_html(html, nullptr);
  if (document && document->encoding == nullptr && !is_valid_utf8(html) && !starts_with_utf16_bom(html)) {
    const std::string repaired = utf8_lossy(html);
    document = parse_html(repaired, "UTF-8");
  }
  return document;
}

std::string without_carriage_return_pairs(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

Result<std::string> html_to_text(std::string_view html) {
  if (html.size() > INT_MAX) return fail(internal_error("HTML 转文本失败：HTML 超过 2 GB"));
  if (trim_unicode(html).empty()) return std::string();
  const HtmlDocument document = parse_in_declared_encoding(html);
  if (!document) return fail(internal_error("HTML 转文本失败：无法解析 HTML"));
  const xmlNode* root = xmlDocGetRootElement(document.get());
  if (root == nullptr) return std::string();
  return without_carriage_return_pairs(render_html_node(root, kHtmlTextWidth));
}

}  // namespace brenlo
