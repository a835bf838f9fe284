// The links of one note: wiki links «[[target#anchor|label]]», inline Markdown links
// «[label](destination "title")» and, when enabled, reference links «[label][ref]» with their
// «[ref]: destination» definitions. Matches that start inside an earlier match are dropped;
// images and embeds (a leading "!") are counted, and every other link becomes either a NoteLink
// (a link to a note) or one count of ExcludedLinkCounts. May throw PatternFailure on
// pathological input (see pattern.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.h"

namespace brenlo::analysis {

enum class LinkKind : std::uint8_t { Wiki = 0, Markdown = 1 };

struct NoteLink {
  std::string raw;     // wiki: the whole match; Markdown: the destination as written, trimmed
  std::string target;  // the note named: no "#" part, no .md/.markdown, Markdown ones decoded
  std::string label;   // the link text trimmed, or the target when blank
  std::optional<std::string> anchor;  // trimmed text after the first "#", absent when blank
  LinkKind kind = LinkKind::Wiki;
  std::uint64_t line = 0;  // note line (1-based, front matter counted) where the match starts

  bool operator==(const NoteLink&) const = default;
};

struct ExcludedLinkCounts {
  std::uint64_t image = 0;     // «![..](..)», «![[..]]», image references
  std::uint64_t external = 0;  // "//host" or a URL scheme
  std::uint64_t absolute = 0;  // "/path"
  std::uint64_t anchor = 0;    // "#heading"
  std::uint64_t asset = 0;     // an asset extension
  std::uint64_t empty = 0;     // nothing left to link to
  std::uint64_t other = 0;     // other extensions, reference links without a definition

  bool operator==(const ExcludedLinkCounts&) const = default;
};

struct ExtractedLinks {
  std::vector<NoteLink> links;  // in text order
  ExcludedLinkCounts excluded;
  std::uint64_t images = 0;     // equals excluded.image
};

// `link_text` is valid UTF-8; `line_offset` is the number of line feeds the front matter consumed
// before it.
// `asset_extensions` are without the dot, compared ASCII-case-insensitively.
ExtractedLinks extract_links(std::string_view link_text, std::uint64_t line_offset, bool reference_links,
                             const std::vector<std::string>& asset_extensions);

// Sorts one inline or reference link (texts in valid UTF-8) into `out` (a NoteLink or a count).
void classify_markdown_link(const std::vector<std::string>& asset_extensions, std::string_view destination,
                            std::string_view label, std::uint64_t line, ExtractedLinks& out);

std::string_view link_kind_name(LinkKind kind);  // "WIKI" / "MARKDOWN"
Json to_json(NoteLink link);
Json to_json(const ExcludedLinkCounts& counts);

}  // namespace brenlo::analysis
