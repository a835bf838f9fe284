// Snippets: at most `snippet_chars` characters, always from the start of the text; a longer text
// keeps its first snippet_chars - 1 characters and ends with "…".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brenlo::search {

class LineClassifier;

std::string build_snippet(std::string_view text, std::size_t snippet_chars);

// The line at `index` with its neighbours (the previous and the next line, where they exist),
// joined with "\n", as a snippet. Lines are taken as they are, code and front matter included.
std::string context_snippet(LineClassifier& lines, std::size_t index, std::size_t snippet_chars);

}  // namespace brenlo::search
