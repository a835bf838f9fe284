// Where Markdown writes a link's address. The readers that look for "#tag" words in a note ask
// here: a "#" that begins a link's destination («[a](#part)», «[a]: #part») is part of an address,
// and so is everything on a link reference definition's line and everything between a wiki
// link's brackets («[[#Mobile|on phones]]», «[[note #part]]»).
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace brenlo {

// True for a line that defines a link reference: at most three spaces, then «[label]:» with a
// label of at least one character and no "]" or line break inside.
bool is_link_reference_definition(std::string_view line);

// True when the character at `at` (at < text.size()) begins a link's destination: before it, past
// blanks and at most one line break, stands the «](» of an inline link or the «]:» that ends a
// link reference definition's label.
bool begins_link_destination(std::string_view text, std::size_t at);

// The wiki links «[[inner]]» of a text: the inner text is not empty and holds no square bracket
// and no line break; each bracket may be written with a backslash before it, since text that
// spells the syntax out is no place for a tag either. Found in one pass over the text.
class WikiLinkSpans {
 public:
  explicit WikiLinkSpans(std::string_view text);

  // True when `at` lies within one of the links, brackets included.
  bool contains(std::size_t at) const;

 private:
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // [start, end), ascending
};

// True when an odd number of backslashes stands right before `at`: Markdown then takes the
// character at `at` literally.
bool is_backslash_escaped(std::string_view text, std::size_t at);

}  // namespace brenlo
