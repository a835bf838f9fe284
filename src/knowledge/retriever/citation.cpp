/*
 * Turns a citation into a JSON object, adding its members in a fixed order.
 */
#include "knowledge/retriever/citation.h"

namespace brenlo {

Json to_json(const Citation& citation) {
  Json value = Json::object();
  value["n"] = citation.n;
  value["title"] = citation.title;
  value["relative_path"] = citation.relative_path;
  value["excerpt"] = citation.excerpt;
  return value;
}

}  // namespace brenlo
