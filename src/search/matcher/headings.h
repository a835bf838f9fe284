// ATX headings as the search knows them: a line whose first characters are one to six "#",
// followed by a non-empty title (no space needed after the "#" run; closing "#" stay in the title).
// The running heading stack gives each line its chain of enclosing headings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenlo::search {

struct Heading {
  int level = 1;  // 1 to 6
  std::string_view text;
};

struct HeadingStackEntry {
  int level = 1;
  std::string text;
};

using HeadingStack = std::vector<HeadingStackEntry>;

std::optional<Heading> parse_heading(std::string_view line);

// Keeps at most the first `count` entries.
void truncate_heading_stack(HeadingStack& stack, std::size_t count);

// Truncates the stack to level - 1 entries and pushes the heading.
void push_heading(HeadingStack& stack, const Heading& heading);

// The stack's texts, outermost first.
std::vector<std::string> heading_chain(const HeadingStack& stack);

}  // namespace brenlo::search
