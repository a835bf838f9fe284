/*
 * Recognizes heading lines and maintains the chain of headings around the current line. Parsed
 * headings go to push_heading in text order, and heading_chain copies out the titles. A Heading
 * only views the caller's line, whereas the stack owns its text.
 */
#include "search/matcher/headings.h"

#include "lib/text.h"

namespace brenlo::search {

std::optional<Heading> parse_heading(std::string_view line) {
  if (line.empty() || line.front() != '#') return std::nullopt;
  // Only the end is trimmed first: a line that starts with a space is no heading.
  const std::string_view trimmed_line = trim_unicode(line);
  std::size_t hashes = 0;
  while (hashes < trimmed_line.size() && trimmed_line[hashes] == '#') ++hashes;
  if (hashes > 6) return std::nullopt;
  const std::string_view rest = trim_unicode(trimmed_line.substr(hashes));
  if (rest.empty()) return std::nullopt;
  return Heading{static_cast<int>(hashes), rest};
}

void truncate_heading_stack(HeadingStack& stack, std::size_t count) {
  if (stack.size() > count) stack.resize(count);
}

void push_heading(HeadingStack& stack, const Heading& heading) {
  // A level 2 heading after levels 1, 2 and 3 cuts the stack to one entry, replacing its sibling
  // and that sibling's child.
  truncate_heading_stack(stack, static_cast<std::size_t>(heading.level - 1));
  stack.push_back({heading.level, std::string(heading.text)});
}

std::vector<std::string> heading_chain(const HeadingStack& stack) {
  std::vector<std::string> chain;
  chain.reserve(stack.size());
  for (const HeadingStackEntry& entry : stack) chain.push_back(entry.text);
  return chain;
}

}  // namespace brenlo::search
