/*
 * Streams one XML part through a libxml2 reader and hands the visitor start, end and text events.
 * A single XmlEvent is reused for the whole walk: its text views memory of the reader that lasts
 * only until the next read, so a visitor must copy what it keeps. The attribute functions use the
 * event's reader pointer to step through the current element's attributes and then return to the
 * element, and so belong inside the visit call.
 */
#include "convert/office/office_xml.h"

#include <libxml/xmlreader.h>

#include <charconv>
#include <memory>

namespace brenlo::office {
namespace {

// "w:p" gives "p" and a name without a colon is returned whole, so callers match elements whatever
// prefix a document binds.
std::string_view local_part(const xmlChar* name) {
  if (name == nullptr) return {};
  const std::string_view whole = reinterpret_cast<const char*>(name);
  const auto colon = whole.rfind(':');
  return colon == std::string_view::npos ? whole : whole.substr(colon + 1);
}

// Keeps the first error text instead of letting libxml2 print it.
void keep_error(void* arg, const char* message, xmlParserSeverities severity, xmlTextReaderLocatorPtr) {
  auto* first = static_cast<std::string*>(arg);
  if (severity == XML_PARSER_SEVERITY_ERROR && first->empty() && message != nullptr) {
    *first = message;
    while (!first->empty() && (first->back() == '\n' || first->back() == ' ')) first->pop_back();
  }
}

}  // namespace

std::optional<std::string> xml_optional_attribute(const XmlEvent& event, std::string_view local_name) {
  auto* reader = static_cast<xmlTextReaderPtr>(event.reader);
  if (reader == nullptr || xmlTextReaderMoveToFirstAttribute(reader) != 1) return std::nullopt;
  std::optional<std::string> value;
  do {
    if (local_part(xmlTextReaderConstName(reader)) == local_name) {
      const xmlChar* text = xmlTextReaderConstValue(reader);
      value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
      break;
    }
  } while (xmlTextReaderMoveToNextAttribute(reader) == 1);
  // Both ways out of the loop come through here, so the reader stands on the element again for the
  // next lookup.
  xmlTextReaderMoveToElement(reader);
  return value;
}

std::string xml_attribute(const XmlEvent& event, std::string_view local_name) {
  return xml_optional_attribute(event, local_name).value_or("");
}

int leading_int(std::string_view text, int fallback) {
  int value = fallback;
  // from_chars leaves value untouched when it finds no number or one out of range, so the fallback
  // survives: "12pt" gives 12, "pt" gives the fallback.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string xml_relationship_id(const XmlEvent& event) {
  auto* reader = static_cast<xmlTextReaderPtr>(event.reader);
  std::string value;
  if (reader == nullptr || xmlTextReaderMoveToFirstAttribute(reader) != 1) return value;
  do {
    const std::string_view name = reinterpret_cast<const char*>(xmlTextReaderConstName(reader));
    // With id="3" r:id="rId1" the colon test passes over the plain id and picks rId1. A
    // declaration such as xmlns:id also has the local part "id" and is ruled out by its prefix.
    if (name.find(':') != std::string_view::npos && local_part(xmlTextReaderConstName(reader)) == "id" &&
        !name.starts_with("xmlns:")) {
      if (const xmlChar* text = xmlTextReaderConstValue(reader)) value = reinterpret_cast<const char*>(text);
      break;
    }
  } while (xmlTextReaderMoveToNextAttribute(reader) == 1);
  xmlTextReaderMoveToElement(reader);
  return value;
}

OfficeResult<void> walk_xml(std::string_view xml, const std::function<void(const XmlEvent&)>& visit) {
  static const bool initialised = (xmlInitParser(), true);
  (void)initialised;
  using Reader = std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)>;
  // XML_PARSE_NOENT is left out, so a reference to an entity the document declares arrives as a
  // node of its own, which the switch below ignores.
  const Reader reader(xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                      xmlFreeTextReader);
  if (!reader) return other_failure("XML 解析器无法创建");
  std::string error;
  xmlTextReaderSetErrorHandler(reader.get(), keep_error, &error);
  XmlEvent event;
  event.reader = reader.get();
  int status = 0;
  // A read gives 1 for a node, 0 at the end and a negative value on an error. The loop stops on
  // both of the latter, and the check after it tells them apart.
  while ((status = xmlTextReaderRead(reader.get())) == 1) {
    // The root has depth 0, so a node at depth 128 still passes and one at 129 is refused.
    if (xmlTextReaderDepth(reader.get()) > kLimits.max_xml_depth) {
      return limit_exceeded("max_xml_depth", "XML 嵌套 " + over_limit_detail(xmlTextReaderDepth(reader.get()),
                                                                          kLimits.max_xml_depth) + " 层");
    }
    switch (xmlTextReaderNodeType(reader.get())) {
      case XML_READER_TYPE_ELEMENT: {
        event.kind = XmlEventKind::Start;
        event.name = local_part(xmlTextReaderConstName(reader.get()));
        // libxml2 reports no end node for <c/>, so the End event is made here to keep starts and
        // ends paired for the visitor.
        const bool empty = xmlTextReaderIsEmptyElement(reader.get()) == 1;
        visit(event);
        if (empty) {
          event.kind = XmlEventKind::End;
          visit(event);
        }
        break;
      }
      case XML_READER_TYPE_END_ELEMENT:
        event.kind = XmlEventKind::End;
        event.name = local_part(xmlTextReaderConstName(reader.get()));
        visit(event);
        break;
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_CDATA:
      // Whitespace is passed on because a run may hold nothing but a space. Indentation between
      // elements arrives the same way, so visitors must decide where text counts.
      case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
      case XML_READER_TYPE_WHITESPACE: {
        const xmlChar* text = xmlTextReaderConstValue(reader.get());
        event.kind = XmlEventKind::Text;
        event.name = {};
        event.text = text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
        visit(event);
        break;
      }
      default: break;
    }
  }
  // The visitor has already seen everything before the error, so what it gathered may be partial.
  if (status < 0) return other_failure("XML 解析失败：" + (error.empty() ? std::string("格式错误") : error));
  return {};
}

}  // namespace brenlo::office
