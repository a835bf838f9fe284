// Builds the Markdown of a document from its paragraphs and tables as a reader streams them:
// headings, list items (kept tight, one per line), plain paragraphs (a blank line apart) and
// pipe tables whose first row is the header. Paragraphs inside a table cell join the cell's
// text; a nested table flattens into its outer cell. The output is held to the output limit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/office/office_failure.h"

namespace brenlo::office {

struct ParagraphStyle {
  int heading_level = 0;  // 1..6, 0 for none
  int list_level = -1;    // 0 for a top-level item, -1 for none
  std::string marker;     // "-" or "3." for list items; empty for an item's further paragraph
};

class MarkdownBuilder {
 public:
  // A finished paragraph; blank text is dropped.
  void paragraph(std::string_view text, const ParagraphStyle& style = {});
  // Text that stands as its own block, unchanged (a slide or sheet heading).
  void raw_block(std::string_view block);

  void begin_table();
  void begin_row();
  void begin_cell();
  void end_table();
  bool in_table() const { return !tables_.empty(); }

  // The Markdown, or LimitExceeded ("max_output_size") once it grew past the output limit.
  OfficeResult<std::string> finish();

 private:
  using Table = std::vector<std::vector<std::string>>;
  void append_block(std::string_view block, bool tight);
  std::string list_item_prefix(int level, const std::string& marker);

  std::string out_;
  bool last_was_list_ = false;
  std::vector<std::size_t> item_columns_;  // where the text of the open item of each list level starts
  bool over_limit_ = false;
  std::vector<Table> tables_;
};

// Rows as a pipe table: the first row is the header, every row padded to the widest; "|" in a
// cell is escaped and line breaks become spaces. Empty for no rows.
std::string markdown_table(const std::vector<std::vector<std::string>>& rows);

}  // namespace brenlo::office
