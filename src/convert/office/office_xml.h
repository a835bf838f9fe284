// A streaming walk over one XML part of an office file (libxml2's reader, so a large sheet is
// never held as a tree). The walk refuses nesting deeper than the office depth limit, never
// touches the network and never expands entities the document declares.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "convert/office/office_failure.h"

namespace brenlo::office {

enum class XmlEventKind : std::uint8_t { Start, End, Text };

struct XmlEvent {
  XmlEventKind kind = XmlEventKind::Text;
  std::string_view name;  // Start/End: the local name, without a namespace prefix
  std::string_view text;  // Text: the characters, predefined entities resolved
  void* reader = nullptr;  // the libxml2 reader, for xml_attribute on a Start event
};

// The value of the Start element's attribute with this local name; empty when absent.
std::string xml_attribute(const XmlEvent& event, std::string_view local_name);
// The same, telling an absent attribute (nothing) from an empty one.
std::optional<std::string> xml_optional_attribute(const XmlEvent& event, std::string_view local_name);

// The integer an attribute's text starts with, or `fallback` when it starts with none.
int leading_int(std::string_view text, int fallback);

// The Start element's relationship id: its namespaced "id" attribute (r:id), which a plain
// "id" beside it must not shadow.
std::string xml_relationship_id(const XmlEvent& event);

// Calls `visit` for each element start, element end (empty elements give both) and text run in
// document order. Malformed XML is an Other failure; nesting deeper than the limit is
// LimitExceeded ("max_xml_depth").
OfficeResult<void> walk_xml(std::string_view xml, const std::function<void(const XmlEvent&)>& visit);

}  // namespace brenlo::office
