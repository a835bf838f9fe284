// The front-matter block of a note: the lines between an opening "---" line at the very start and
// the next "---" line, read as a flat map of keys to scalars or lists of scalars. Not YAML: only
// «key: value» lines, «- item» lines that extend the last key's list, inline lists in brackets and
// the scalars null, booleans, integers, decimals and strings; every other line is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.h"

namespace brenlo::analysis {

struct FrontMatterResult {
  Json map = Json::object();        // key -> value, in first-appearance order
  std::string_view body;            // the note after the block (the whole note without one)
  std::uint64_t consumed_line_feeds = 0;  // "\n" characters taken by the block
};

// `text` is a note in valid UTF-8 with "\n" line ends only. The body views `text`.
FrontMatterResult parse_front_matter(std::string_view text);

// One value: "" for blank; a quoted text without its quotes (taken literally); null for "~" and
// "null"; true/false; a signed 64-bit integer; a decimal ("1.5", ".5", "-0.25") as a double;
// otherwise the trimmed text.
Json parse_front_matter_value(std::string_view text);

// The items trimmed, empty ones dropped, order kept.
std::vector<std::string> clean_list_items(const std::vector<std::string>& items);

}  // namespace brenlo::analysis
