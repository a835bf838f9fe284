/*
 * Cuts text to a character limit, and joins a line with its neighbours before handing the result
 * to that same cut.
 */
#include "search/matcher/snippet.h"

#include "lib/text.h"
#include "search/matcher/lines.h"

namespace brenlo::search {

std::string build_snippet(std::string_view text, std::size_t snippet_chars) {
  // Zero must leave here, since snippet_chars - 1 below would wrap around.
  if (snippet_chars == 0) return std::string();
  // Count only as far as needed: a long line is not walked to its end.
  const std::size_t cut = first_chars(text, snippet_chars - 1).size();
  // One character beyond the cut still fits: with a limit of 5, "abcde" is kept whole and "abcdef"
  // becomes "abcd…".
  if (cut == text.size() || cut + first_chars(text.substr(cut), 1).size() == text.size()) return std::string(text);
  std::string snippet(text.substr(0, cut));
  snippet += "\u2026";
  return snippet;
}

std::string context_snippet(LineClassifier& lines, std::size_t index, std::size_t snippet_chars) {
  std::string joined;
  const std::size_t first = index == 0 ? 0 : index - 1;
  for (std::size_t i = first; i <= index + 1; ++i) {
    const ClassifiedLine* line = lines.at(i);
    if (line == nullptr) break;
    if (i > first) joined += '\n';
    joined.append(line->text);
  }
  return build_snippet(joined, snippet_chars);
}

}  // namespace brenlo::search
