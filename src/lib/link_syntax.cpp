#include "lib/link_syntax.h"

namespace brenlo {
namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The offset of the ":" ending the label of the definition on `line`, or npos.
std::size_t definition_colon(std::string_view line) {
  std::size_t at = 0;
  while (at < 3 && at < line.size() && line[at] == ' ') ++at;
  if (at >= line.size() || line[at] != '[') return std::string_view::npos;
  const std::size_t close = line.find(']', at + 1);
  if (close == std::string_view::npos || close == at + 1 || close + 1 >= line.size() || line[close + 1] != ':') {
    return std::string_view::npos;
  }
  return close + 1;
}

// The line of `text` holding the offset `at`, without its line feed.
std::string_view line_around(std::string_view text, std::size_t at) {
  const std::size_t feed = text.rfind('\n', at);
  const std::size_t start = feed == std::string_view::npos ? 0 : feed + 1;
  const std::size_t end = text.find('\n', at);
  return text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
}

}  // namespace

bool is_link_reference_definition(std::string_view line) { return definition_colon(line) != std::string_view::npos; }

bool begins_link_destination(std::string_view text, std::size_t at) {
  std::size_t before = at;
  bool crossed_line = false;
  while (before > 0) {
    const char c = text[before - 1];
    if (is_blank(c)) {
      --before;
    } else if (c == '\n' && !crossed_line) {
      crossed_line = true;
      --before;
    } else {
      break;
    }
  }
  if (before < 2 || text[before - 2] != ']') return false;
  const char opener = text[before - 1];
  if (opener == '(') return true;
  if (opener != ':') return false;
  const std::string_view line = line_around(text, before - 1);
  const std::size_t line_start = static_cast<std::size_t>(line.data() - text.data());
  return definition_colon(line) == before - 1 - line_start;
}

}  // namespace brenlo
