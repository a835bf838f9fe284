// The paragraph formatting of a Word 97-2003 document that its Markdown shows: the heading level
// and the list membership of each paragraph. A paragraph's properties (PAPX) lie in 512-byte
// pages (FKPs) of the WordDocument stream, found through the bin table of the table stream, and
// name a style of the style sheet (STSH) by its index (istd). Headings come from the built-in
// heading styles (sti 1-9), styles named "heading N" or "Title", and outline levels, on the
// paragraph, its style or the styles that one is based on; list items from the list format
// override (ilfo) and level (ilvl) there, bulleted or numbered from their start as the list's
// level format (LST, LFO tables and the overrides' own levels) says. Damaged or missing tables only
// lose the formatting: the text reads without it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/office/list_numbering.h"

namespace brenlo::office {

// Where one of the FIB's tables lies in the table stream.
struct TableRange {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

struct ParagraphTables {
  TableRange style_sheet;       // STSH
  TableRange paragraph_bins;    // PlcfBtePapx
  TableRange lists;             // PlfLst
  TableRange list_overrides;    // PlfLfo
};

// What a paragraph's own properties or its style say; -1 where they say nothing.
struct BinaryParagraph {
  int style = 0;           // istd
  int outline_level = -1;  // 0-8, 9 for body text
  int list = -1;           // ilfo; 0 for "not in a list"
  int list_level = -1;     // ilvl
};

using ListFormats = std::map<std::pair<int, int>, ListLevelFormat>;

struct ParagraphFormats {
  struct Run {
    std::uint32_t begin = 0;  // WordDocument stream offsets of the run's characters
    std::uint32_t end = 0;
    BinaryParagraph paragraph;
  };
  struct Style {
    int base = -1;                      // the istd of the style it is based on; -1 for none
    std::optional<int> heading_level;   // what the style itself says (0: not a heading); unset: ask its base
    BinaryParagraph own;                // the style's own paragraph properties
  };
  std::vector<Run> runs;      // sorted by offset
  std::vector<Style> styles;  // by istd
  ListFormats lists;          // by (ilfo, ilvl)
};

ParagraphFormats read_paragraph_formats(std::string_view document, std::string_view table, const ParagraphTables& tables);

// The Markdown style of the paragraph whose mark lies at `mark_offset` in the WordDocument stream.
struct ParagraphLook {
  int heading_level = 0;  // 1-9, 0 for none
  int list = 0;           // ilfo, 0 for none
  int list_level = 0;
  ListLevelFormat format;
};
ParagraphLook paragraph_look(const ParagraphFormats& formats, std::uint32_t mark_offset);

}  // namespace brenlo::office
