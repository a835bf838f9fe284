/*
 * Collects a document's blocks into one Markdown string. With no table open, paragraphs are
 * written at once; otherwise they gather in the current cell of the innermost table until
 * end_table writes or flattens it. Separators depend on the previous block, and item_columns_
 * carries list indentation from item to item. finish moves the output out, so it comes last.
 */
#include "convert/office/markdown_builder.h"

#include <algorithm>

#include "lib/text.h"

namespace brenlo::office {
namespace {

// Working byte by byte is enough, as the replaced characters are ASCII and never occur inside a
// multi-byte UTF-8 sequence.
std::string table_cell(std::string_view text) {
  std::string cell;
  for (const char c : trim_unicode(text)) {
    if (c == '|') cell += "\\|";
    else if (c == '\n' || c == '\r' || c == '\t') cell += ' ';
    else cell += c;
  }
  return cell;
}

void append_row(std::string& out, const std::vector<std::string>& row, std::size_t width) {
  out += '|';
  for (std::size_t i = 0; i < width; ++i) {
    out += ' ';
    out += i < row.size() ? table_cell(row[i]) : std::string();
    out += " |";
  }
  out += '\n';
}

}  // namespace

std::string markdown_table(const std::vector<std::vector<std::string>>& rows) {
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  if (rows.empty() || width == 0) return {};
  std::string out;
  append_row(out, rows.front(), width);
  out += '|';
  for (std::size_t i = 0; i < width; ++i) out += " --- |";
  out += '\n';
  for (std::size_t r = 1; r < rows.size(); ++r) append_row(out, rows[r], width);
  // Drops the last newline, because append_block puts the separators between blocks.
  out.pop_back();
  return out;
}

void MarkdownBuilder::append_block(std::string_view block, bool tight) {
  if (over_limit_) return;
  if (!out_.empty()) out_ += tight ? "\n" : "\n\n";
  out_ += block;
  // Tested after appending, so the output may pass the limit by one block; later blocks are then
  // ignored.
  over_limit_ = out_.size() > kLimits.max_output_size;
}

void MarkdownBuilder::paragraph(std::string_view text, const ParagraphStyle& style) {
  const std::string_view trimmed = trim_unicode(text);
  // Returning before any state changes keeps a list tight across blank paragraphs.
  if (trimmed.empty()) return;
  if (!tables_.empty()) {
    // Text that arrives before any row or cell was begun gets one made for it.
    auto& row = tables_.back().empty() ? tables_.back().emplace_back() : tables_.back().back();
    std::string& cell = row.empty() ? row.emplace_back() : row.back();
    if (!cell.empty()) cell += ' ';
    cell += trimmed;
    return;
  }
  std::string block;
  if (style.heading_level > 0) {
    block.assign(std::clamp(style.heading_level, 1, 6), '#');
    block += ' ';
  } else if (style.list_level >= 0) {
    block = list_item_prefix(std::min(style.list_level, 8), style.marker);
  }
  block += trimmed;
  const bool list = style.heading_level == 0 && style.list_level >= 0;
  // A heading or plain paragraph ends the list, so later items must not indent under its columns.
  if (!list) item_columns_.clear();
  append_block(block, list && last_was_list_);
  last_was_list_ = list;
}

// An item's marker stands where its parent item's text starts ("1. " is three wide, "10. " four),
// so that Markdown nests it; a further paragraph of an item lines up with the item's text.
std::string MarkdownBuilder::list_item_prefix(int level, const std::string& marker) {
  const auto depth = static_cast<std::size_t>(level);
  // After a skipped level the deepest open item serves as parent: level 2 right after level 0 uses
  // the column of level 0.
  const std::size_t parent_column = depth == 0 || item_columns_.empty() ? 0 : item_columns_[std::min(depth, item_columns_.size()) - 1];
  if (marker.empty()) {
    const std::size_t column = depth < item_columns_.size() ? item_columns_[depth] : parent_column + 2;
    return std::string(column, ' ');
  }
  // Forgets deeper levels and fills skipped ones. "1." at level 0 sets column 3; "-" at level 1 is
  // then indented by 3 and its text starts at column 5.
  item_columns_.resize(depth + 1, parent_column);
  item_columns_[depth] = parent_column + marker.size() + 1;
  return std::string(parent_column, ' ') + marker + ' ';
}

void MarkdownBuilder::raw_block(std::string_view block) {
  if (block.empty()) return;
  append_block(block, false);
  last_was_list_ = false;
  item_columns_.clear();
}

void MarkdownBuilder::begin_table() { tables_.emplace_back(); }

void MarkdownBuilder::begin_row() {
  if (!tables_.empty()) tables_.back().emplace_back();
}

void MarkdownBuilder::begin_cell() {
  if (tables_.empty()) return;
  if (tables_.back().empty()) tables_.back().emplace_back();
  tables_.back().back().emplace_back();
}

void MarkdownBuilder::end_table() {
  if (tables_.empty()) return;
  // Taken off the stack before its cells are replayed below, so that paragraph() adds them to the
  // outer table's cell.
  Table table = std::move(tables_.back());
  tables_.pop_back();
  // Rows that are blank or have no cells go; if the first one does, the next becomes the header.
  std::erase_if(table, [](const auto& row) {
    return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return trim_unicode(cell).empty(); });
  });
  if (tables_.empty()) {
    if (const std::string text = markdown_table(table); !text.empty()) raw_block(text);
    return;
  }
  for (const auto& row : table) {
    for (const std::string& cell : row) paragraph(cell);
  }
}

OfficeResult<std::string> MarkdownBuilder::finish() {
  if (over_limit_) return limit_exceeded("max_output_size", "输出 " + over_limit_detail(out_.size(), kLimits.max_output_size) + " 字节");
  return std::move(out_);
}

}  // namespace brenlo::office
