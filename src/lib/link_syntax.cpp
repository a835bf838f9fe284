#include "lib/link_syntax.h"

#include <algorithm>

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

constexpr bool ends_wiki_inner(char c) { return c == '[' || c == ']' || c == '\n'; }

// The length of the "[[" (either bracket escaped or not) opening a wiki link at `at`, or 0.
std::size_t wiki_opening_length(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  if (rest.starts_with("[[")) return 2;
  if (rest.starts_with("[\\[")) return 3;
  return 0;
}

// The length of the "]]" (either bracket escaped or not) closing a wiki link at `at`, or 0.
std::size_t wiki_closing_length(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  if (rest.starts_with("]]")) return 2;
  if (rest.starts_with("]\\]") || rest.starts_with("\\]]")) return 3;
  if (rest.starts_with("\\]\\]")) return 4;
  return 0;
}

// The end of the wiki link that opens at `at`, or 0 when none does.
std::size_t wiki_link_end(std::string_view text, std::size_t at) {
  const std::size_t opening = wiki_opening_length(text, at);
  if (opening == 0) return 0;
  const std::size_t inner = at + opening;
  std::size_t end = inner;
  while (end < text.size() && !ends_wiki_inner(text[end])) ++end;
  // An escaped closing bracket leaves its backslash at the end of the inner run.
  if (end > inner && text[end - 1] == '\\') --end;
  const std::size_t closing = end > inner ? wiki_closing_length(text, end) : 0;
  return closing == 0 ? 0 : end + closing;
}

}  // namespace

WikiLinkSpans::WikiLinkSpans(std::string_view text) {
  for (std::size_t at = text.find('['); at != std::string_view::npos;) {
    const std::size_t end = wiki_link_end(text, at);
    if (end != 0) spans_.emplace_back(at, end);
    // An inner run holds no bracket, so the next "[" after a failed opening lies beyond it.
    at = text.find('[', end != 0 ? end : at + 1);
  }
}

bool WikiLinkSpans::contains(std::size_t at) const {
  const auto after = std::upper_bound(spans_.begin(), spans_.end(), at,
                                      [](std::size_t offset, const auto& span) { return offset < span.first; });
  return after != spans_.begin() && at < std::prev(after)->second;
}

bool is_backslash_escaped(std::string_view text, std::size_t at) {
  std::size_t backslashes = 0;
  while (backslashes < at && text[at - backslashes - 1] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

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
