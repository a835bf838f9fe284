// A wiki page file: a small YAML-like front matter between two "---" lines, then a Markdown body.
// The writer produces one fixed form (keys in a fixed order, every list written even when empty);
// the reader also takes hand-written variations: any key order, unquoted values, missing or
// unknown keys, other lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenlo {

struct WikiPage {
  std::string title;                   // never empty in a parsed page
  std::string page_type = "concepts";  // front-matter key `type`
  std::string summary;
  std::vector<std::string> source_refs;
  std::vector<std::string> topics;
  std::vector<std::string> links;
  std::string content_hash;
  std::string updated_at;
  std::string body;
};

// The page held in `text`, or nullopt when it is not a page: no "---" at the start (after leading
// white space), no later line starting with "---", or an empty title. The body is what follows
// the closing "---", leading white space removed. Never fails otherwise.
std::optional<WikiPage> parse_wiki_page(std::string_view text);

// The file text of a page: title, summary, list items and time stamp escaped and double-quoted,
// the type and the content hash written as they are, then an empty line and the body trimmed of
// white space with one "\n" after it. Newlines inside front-matter values become spaces.
std::string format_wiki_page(const WikiPage& page);

// The reading side of a front-matter value: trimmed, and when it stands between two double quotes,
// the inside with \" turned into " and then \\ into \. Anything else comes back trimmed.
std::string unquote_yaml_string(std::string_view value);

// The writing side of a double-quoted value: \ doubled, " escaped as \", each newline a space.
std::string escape_yaml_string(std::string_view value);

}  // namespace brenlo
