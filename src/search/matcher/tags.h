// Tags of a note: those listed under a "tags:" (or "tag:") key of the front matter, inline or as
// "- item" lines, and inline "#tag" words of the plain lines. A link's address is no tag: a link
// reference definition's line gives none, nor does a "#" that begins a link's destination or
// stands inside a wiki link («[[#Mobile|on phones]]»).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brenlo::search {

struct TagOccurrence {
  std::size_t line = 0;  // counted from 1
  std::string text;
};

// Appends the tags of one front-matter value ("[a, 'b']", "a，b" ...) found on `line`.
void parse_tag_list(std::string_view value, std::size_t line, std::vector<TagOccurrence>& out);

// Reads the front-matter lines one by one in order; remembers whether a tag list is open.
struct FrontMatterTagReader {
  bool in_list = false;

  void read_line(std::string_view line, std::size_t line_number, std::vector<TagOccurrence>& out);
};

// Appends the inline tags of one plain line, left to right.
void scan_inline_tags(std::string_view line, std::size_t line_number,
                      std::vector<TagOccurrence>& out);

}  // namespace brenlo::search
