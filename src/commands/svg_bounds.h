// What an SVG a note shows may cost the engine that draws it, judged on the document as the engine
// reads it. The SVG is parsed with the engine's own XML parser, libxml2, without the network and
// without loading anything outside the file: its encoding (UTF-16 included), document type,
// comments and entities are read as the engine reads them, and a document that does not parse is
// refused. What it would draw is then counted, each reference drawing its target again:
// - elements, a `<use>` or a `url(#id)` (pattern, marker, clip, mask, filter...) drawing the whole
//   tree of its target; a marker referenced for the middle vertices of a shape is drawn at each of
//   them;
// - text, a glyph costing an eighth of an element;
// - filters, each application costing kSvgFilterCost elements; a `url(#id)` in a style sheet may
//   apply to every element, and is counted so;
// - entities: their expansion stops at kMaxSvgEntityBytes;
// - pictures a data: address embeds (in an href, a src, a CSS url(), HTML inside a
//   `<foreignObject>` included), checked like any picture (image_bounds.h) and refused with it;
//   the HTML of a `<foreignObject>` is counted like the SVG around it.
// An attribute default declared in the document type is refused outright: it adds attributes
// where the file does not show them.
#pragma once

#include <cstdint>
#include <optional>

#include "commands/image_bounds.h"

namespace brenlo {

// An SVG that would draw more than this, its references expanded and costs weighed, is refused.
inline constexpr std::uint64_t kMaxSvgDrawnElements = 300'000;
// What one application of a filter costs, in elements.
inline constexpr std::uint64_t kSvgFilterCost = 64;
// How many bytes of entity text a document may expand, over all its entity references.
inline constexpr std::uint64_t kMaxSvgEntityBytes = 1 << 20;

// Why the SVG image of `size` bytes that `read` reads may not be drawn, or nullopt: TooComplex past
// a bound, Unreadable when it does not parse.
std::optional<ImageRefusal> svg_image_refusal(const ByteReader& read, std::uint64_t size);

}  // namespace brenlo
