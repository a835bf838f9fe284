// The renderer behind html_to_text: a walk over libxml2's HTML tree that writes lines.
#pragma once

#include <libxml/tree.h>

#include <string>

namespace brenlo {

// The text of a node and everything below it, wrapped at `width` columns, lines joined by "\n".
std::string render_html_node(const xmlNode* node, int width);

}  // namespace brenlo
