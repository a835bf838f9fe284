/*
 * Maps scopes and fields to fixed strings; the returned views point at string literals, so they
 * stay valid for the whole run.
 */
#include "search/search_types.h"

namespace brenlo::search {

// A value other than Mindmap answers "markdown".
std::string_view scope_name(SearchScope scope) {
  return scope == SearchScope::Mindmap ? "mindmap" : "markdown";
}

std::string_view scope_label(SearchScope scope) {
  return scope == SearchScope::Mindmap ? "Mindmap" : "Markdown";
}

std::string_view field_name(SearchField field) {
  switch (field) {
    case SearchField::Path: return "path";
    case SearchField::File: return "file";
    case SearchField::Tag: return "tag";
    case SearchField::Line: return "line";
    case SearchField::Section: return "section";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer, which then
  // answers as Line does.
  return "line";
}

std::string_view field_label(SearchField field) {
  switch (field) {
    case SearchField::Path: return "Path";
    case SearchField::File: return "File";
    case SearchField::Tag: return "Tag";
    case SearchField::Line: return "Line";
    case SearchField::Section: return "Section";
  }
  return "Line";
}

}  // namespace brenlo::search
