// The records every part of the search shares: the scope and field of a query, one listed file,
// and the hits and matches a search answers with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenlo::search {

// Which files a search covers: notes or mind maps.
enum class SearchScope : std::uint8_t { Markdown = 0, Mindmap = 1 };

// What a search matches: the file's path, its name, its tags, its lines or its sections.
enum class SearchField : std::uint8_t { Path = 0, File = 1, Tag = 2, Line = 3, Section = 4 };

// "markdown" / "mindmap": the name used in folder names, index files and query arguments.
std::string_view scope_name(SearchScope scope);
// "Markdown" / "Mindmap": the label used in messages.
std::string_view scope_label(SearchScope scope);
// "path", "file", "tag", "line", "section".
std::string_view field_name(SearchField field);
// "Path", "File", "Tag", "Line", "Section".
std::string_view field_label(SearchField field);

// One listed file. `relative_path` (the path inside the repository) is the file's key in every
// index; `path` is where it is read (an absolute local path, or the path in a remote project).
struct IndexFileRecord {
  std::string name;
  std::string path;
  std::string relative_path;

  bool operator==(const IndexFileRecord&) const = default;
};

// One place where the keyword was found. `line` counts from 1; `heading` is the chain of headings
// around the place, outermost first. Which field fills which member is the matcher's business.
struct SearchMatch {
  std::optional<std::uint64_t> line;
  std::string snippet;
  std::optional<std::vector<std::string>> heading;

  bool operator==(const SearchMatch&) const = default;
};

// One file with its matches; `truncated` when the file held more matches than were kept.
struct SearchHit {
  std::string path;
  std::string relative_path;
  std::string name;
  std::vector<SearchMatch> matches;
  bool truncated = false;
};

}  // namespace brenlo::search
