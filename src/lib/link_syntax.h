// Where Markdown writes a link's address. The readers that look for "#tag" words in a note ask
// here: a "#" that begins a link's destination («[a](#part)», «[a]: #part») is part of an address,
// and so is everything on a link reference definition's line.
#pragma once

#include <cstddef>
#include <string_view>

namespace brenlo {

// True for a line that defines a link reference: at most three spaces, then «[label]:» with a
// label of at least one character and no "]" or line break inside.
bool is_link_reference_definition(std::string_view line);

// True when the character at `at` (at < text.size()) begins a link's destination: before it, past
// blanks and at most one line break, stands the «](» of an inline link or the «]:» that ends a
// link reference definition's label.
bool begins_link_destination(std::string_view text, std::size_t at);

}  // namespace brenlo
