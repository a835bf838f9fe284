/*
 * Renders a libxml2 node tree as plain text with Markdown-style marks, wrapping running text to a
 * given width. One Renderer is passed down the recursion: inline text gathers in its paragraph,
 * and block elements flush that paragraph into finished lines through emit_line, which adds the
 * prefixes of the open blocks and any pending blank line. A block must flush before it changes
 * prefixes, lists or the blank line request, or text gathered earlier would be laid out as part of
 * it. Table cells are rendered by a Renderer of their own and come back as single strings.
 */
#include "convert/html/html_render.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "convert/html/text_wrap.h"

namespace brenlo {
namespace {

enum class Kind {
  Skip,            // nothing of it is text: head, script, style...
  Inline,          // text flows through it
  Break,           // <br>
  Line,            // a block on its own lines: div, section, tr...
  Paragraph,       // a block set apart by blank lines: p, dl, figure
  Heading,         // h1 to h6
  List,            // ul, ol
  ListItem,        // li
  Quote,           // blockquote
  DefinitionData,  // dd
  Pre,             // preformatted text
  Table,
  Rule,            // hr
};

struct NamedKind {
  std::string_view name;
  Kind kind;
};

// Sorted by name for the binary search in kind_of.
constexpr NamedKind kKinds[] = {
    {"address", Kind::Line},     {"article", Kind::Line},     {"aside", Kind::Line},
    {"audio", Kind::Skip},       {"blockquote", Kind::Quote}, {"body", Kind::Line},
    {"br", Kind::Break},         {"canvas", Kind::Skip},      {"caption", Kind::Line},
    {"center", Kind::Line},      {"dd", Kind::DefinitionData}, {"details", Kind::Line},
    {"dir", Kind::List},         {"div", Kind::Line},         {"dl", Kind::Paragraph},
    {"dt", Kind::Line},          {"fieldset", Kind::Line},    {"figcaption", Kind::Line},
    {"figure", Kind::Paragraph}, {"footer", Kind::Line},      {"form", Kind::Line},
    {"h1", Kind::Heading},       {"h2", Kind::Heading},       {"h3", Kind::Heading},
    {"h4", Kind::Heading},       {"h5", Kind::Heading},       {"h6", Kind::Heading},
    {"head", Kind::Skip},        {"header", Kind::Line},      {"hgroup", Kind::Line},
    {"hr", Kind::Rule},          {"html", Kind::Line},        {"iframe", Kind::Skip},
    {"legend", Kind::Line},      {"li", Kind::ListItem},      {"listing", Kind::Pre},
    {"main", Kind::Line},        {"menu", Kind::List},        {"nav", Kind::Line},
    {"noscript", Kind::Skip},    {"ol", Kind::List},          {"p", Kind::Paragraph},
    {"plaintext", Kind::Pre},    {"pre", Kind::Pre},          {"script", Kind::Skip},
    {"section", Kind::Line},     {"style", Kind::Skip},       {"summary", Kind::Line},
    {"table", Kind::Table},      {"tbody", Kind::Line},       {"td", Kind::Line},
    {"template", Kind::Skip},    {"tfoot", Kind::Line},       {"th", Kind::Line},
    {"thead", Kind::Line},       {"title", Kind::Skip},       {"tr", Kind::Line},
    {"ul", Kind::List},          {"video", Kind::Skip},       {"xmp", Kind::Pre},
};

Kind kind_of(std::string_view name) {
  const auto it = std::lower_bound(std::begin(kKinds), std::end(kKinds), name,
                                   [](const NamedKind& k, std::string_view n) { return k.name < n; });
  // An element that is not in the table counts as Inline, so unknown tags lose their markup but
  // keep their text. The comparison is case-sensitive and expects lower-case names.
  return it != std::end(kKinds) && it->name == name ? it->kind : Kind::Inline;
}

// The view borrows the node's own string and is valid only as long as the tree.
std::string_view name_of(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// What comes before each line of a nested block: a list marker on its first line and spaces on
// the others, or "> " on every line of a quote.
struct LinePrefix {
  std::string first;
  std::string rest;
  // Set by emit_line once a line has carried this prefix; from then on rest replaces first.
  bool used = false;
};

struct ListState {
  bool ordered = false;
  // Advanced by render_list_item, and only for ordered lists.
  long next_number = 1;
};

// Beyond this depth the structure is not followed: the text of deeper elements runs on inline.
// It bounds the recursion of the renderer, since the parser itself accepts any depth.
constexpr int kMaxStructureDepth = 256;

struct Renderer {
  int width = 0;
  // Number of render_node calls now open, including those around an enclosing table when this
  // renders a cell.
  int depth = 0;
  std::vector<std::string> lines;
  std::string paragraph;  // running text; "\n" marks a <br>
  // Outermost block first, so joining them in order gives the start of a line.
  std::vector<LinePrefix> prefixes;
  std::vector<ListState> lists;
  // A flag and not a count, so two neighbouring blocks that both ask for a blank line get one
  // between them.
  bool blank_pending = false;
  bool in_pre = false;
};

void render_node(Renderer& r, const xmlNode* node);

void render_children(Renderer& r, const xmlNode* node) {
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) render_node(r, child);
}

std::string_view trim_spaces(std::string_view text) {
  const auto begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

std::string trim_right(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// For a list item inside a quote this gives "> * " on the item's first line and ">   " on its
// later lines.
std::string current_prefix(const Renderer& r) {
  std::string prefix;
  for (const LinePrefix& p : r.prefixes) prefix += p.used ? p.rest : p.first;
  return prefix;
}

void emit_line(Renderer& r, std::string_view text) {
  // A request made before any output is dropped, so the text does not begin with a blank line.
  if (r.blank_pending && !r.lines.empty()) {
    // The blank line belongs to the blocks that were already open before it.
    std::string prefix;
    for (const LinePrefix& p : r.prefixes) {
      // A prefix not yet used belongs to a block that starts after the blank line. Adding it here
      // would put a list marker on an otherwise empty line.
      if (p.used) prefix += p.rest;
    }
    r.lines.push_back(trim_right(std::move(prefix)));
  }
  r.blank_pending = false;
  r.lines.push_back(trim_right(current_prefix(r) + std::string(text)));
  // One line uses up the first prefix of all open blocks at once, which is how an item that starts
  // with a nested list gets both markers on the same line.
  for (LinePrefix& p : r.prefixes) p.used = true;
}

void request_blank_line(Renderer& r) { r.blank_pending = true; }

void append_collapsed(Renderer& r, std::string_view text) {
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      // Looking at the end of the paragraph, not of this text, collapses spaces across node
      // borders: "a " followed by " b" gives "a b". Spaces at the start of a paragraph or after a
      // <br> vanish.
      if (!r.paragraph.empty() && r.paragraph.back() != ' ' && r.paragraph.back() != '\n') r.paragraph += ' ';
    } else {
      r.paragraph += c;
    }
  }
}

// At width 80 a 10-column prefix leaves 70 columns, while a 70-column prefix still leaves 20, so
// deeply nested lines may exceed the width.
int available_width(const Renderer& r) {
  // Deep nesting never squeezes the text below 20 columns.
  return std::max(r.width - text_width(current_prefix(r)), 20);
}

// Writes the running text as wrapped lines; each <br> starts a line, two make an empty one.
void flush_paragraph(Renderer& r) {
  // Returning here keeps a pending blank line and unused markers for the next block that has text.
  if (r.paragraph.empty()) return;
  // The segments below are views into this local, so it must outlive them.
  const std::string text = std::move(r.paragraph);
  r.paragraph.clear();
  std::vector<std::string_view> segments;
  // The test is <= so that the piece after a final "\n" is also taken, as an empty segment. Breaks
  // at either end are then dropped: "\na\n\nb\n" yields the lines "a", "" and "b".
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    segments.push_back(trim_spaces(std::string_view(text).substr(start, end - start)));
    start = end + 1;
  }
  while (!segments.empty() && segments.back().empty()) segments.pop_back();
  const auto first = std::find_if(segments.begin(), segments.end(), [](auto s) { return !s.empty(); });
  for (auto it = first; it != segments.end(); ++it) {
    if (it->empty()) {
      emit_line(r, "");
      continue;
    }
    // The width is worked out once, before the first line is emitted. That holds for later lines
    // because callers of render_in_prefix pass first and rest strings of equal width.
    for (const std::string& line : wrap_text(*it, available_width(r))) emit_line(r, line);
  }
}

void render_in_prefix(Renderer& r, const xmlNode* node, std::string first, std::string rest) {
  // Text gathered before the block must go out without the new prefix, and the block's last text
  // must go out before the prefix is popped. A block that emits no line leaves no trace of its
  // marker.
  flush_paragraph(r);
  r.prefixes.push_back({std::move(first), std::move(rest), false});
  render_children(r, node);
  flush_paragraph(r);
  r.prefixes.pop_back();
}

long ordered_list_start(const xmlNode* node) {
  xmlChar* start = xmlGetProp(node, reinterpret_cast<const xmlChar*>("start"));
  long number = 1;
  if (start != nullptr) {
    const char* text = reinterpret_cast<const char*>(start);
    // from_chars leaves number at 1 when the text has no leading integer or one out of range;
    // "5abc" gives 5.
    std::from_chars(text, text + std::strlen(text), number);
    // xmlGetProp returns a copy that the caller has to free.
    xmlFree(start);
  }
  return number;
}

void render_list(Renderer& r, const xmlNode* node) {
  flush_paragraph(r);
  // Read before this list is pushed. Only an outermost list is set apart by blank lines; a nested
  // one stays tight against its parent item.
  const bool nested = !r.lists.empty();
  if (!nested) request_blank_line(r);
  const bool ordered = name_of(node) == "ol";
  r.lists.push_back({ordered, ordered ? ordered_list_start(node) : 1});
  render_children(r, node);
  flush_paragraph(r);
  r.lists.pop_back();
  if (!nested) request_blank_line(r);
}

void render_list_item(Renderer& r, const xmlNode* node) {
  std::string marker = "* ";
  // An item outside any list falls back to the "* " marker.
  if (!r.lists.empty() && r.lists.back().ordered) marker = std::to_string(r.lists.back().next_number++) + ". ";
  // The indent follows the marker's length, so text after "9. " is indented by 3 and after "10. "
  // by 4. It is built before the marker is moved away.
  const std::string indent(marker.size(), ' ');
  render_in_prefix(r, node, std::move(marker), indent);
}

// The running text of the node's content on one line.
std::string inline_text(Renderer& r, const xmlNode* node) {
  // Empties the paragraph first, so that what it holds afterwards comes from this node alone.
  flush_paragraph(r);
  render_children(r, node);
  std::string text = std::move(r.paragraph);
  r.paragraph.clear();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return std::string(trim_spaces(text));
}

void render_heading(Renderer& r, const xmlNode* node) {
  flush_paragraph(r);
  request_blank_line(r);
  const std::string text = inline_text(r, node);
  // The second character is a digit because kKinds gives Heading to h1 to h6 only. The heading
  // goes out unwrapped, since a continuation line would no longer belong to it.
  const int level = name_of(node)[1] - '0';
  if (!text.empty()) emit_line(r, std::string(level, '#') + " " + text);
  request_blank_line(r);
}

// A fence of backticks longer than any run of them in the text.
std::string code_fence(std::string_view text) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  // Text with a run of three backticks gets a fence of four; text with none gets the minimum of
  // three.
  return std::string(std::max<std::size_t>(3, longest + 1), '`');
}

void render_pre(Renderer& r, const xmlNode* node) {
  flush_paragraph(r);
  request_blank_line(r);
  // While this is set, text keeps its white space and nested elements are handled as inline, so no
  // inner block can flush the paragraph or reset the flag early.
  r.in_pre = true;
  render_children(r, node);
  r.in_pre = false;
  // A view into the paragraph, which therefore may be cleared only after the last line is out.
  std::string_view text = r.paragraph;
  if (text.starts_with('\n')) text.remove_prefix(1);  // the newline right after <pre> is markup
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (!text.empty()) {
    const std::string fence = code_fence(text);
    emit_line(r, fence);
    for (std::size_t start = 0; start <= text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      // Lines are not wrapped, but each passes through emit_line so that code in a quote or list
      // keeps its prefix.
      emit_line(r, text.substr(start, end - start));
      start = end + 1;
    }
    emit_line(r, fence);
  }
  r.paragraph.clear();
  request_blank_line(r);
}

// A cell's text on one line, with "|" escaped for the pipe table.
std::string cell_text(const xmlNode* cell, int depth) {
  // A separate Renderer keeps the cell's lines, prefixes and lists out of the surrounding text.
  Renderer sub;
  // Wide enough, at 1048576 columns, that wrapping hardly comes into play; the lines are joined
  // again below.
  sub.width = 1 << 20;
  // Carrying the depth on makes tables nested in cells count towards kMaxStructureDepth. Starting
  // from 0 in each cell would leave the recursion unbounded.
  sub.depth = depth;
  render_children(sub, cell);
  flush_paragraph(sub);
  std::string text;
  for (const std::string& line : sub.lines) {
    const std::string_view trimmed = trim_spaces(line);
    if (trimmed.empty()) continue;
    if (!text.empty()) text += ' ';
    text += trimmed;
  }
  std::string escaped;
  for (const char c : text) {
    // Escaping the finished text also covers the pipes drawn by a table nested in this cell.
    if (c == '|') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

using TableRows = std::vector<std::vector<std::string>>;

void collect_row(const xmlNode* row, int depth, TableRows& rows) {
  std::vector<std::string> cells;
  for (const xmlNode* cell = row->children; cell != nullptr; cell = cell->next) {
    if (cell->type == XML_ELEMENT_NODE && (name_of(cell) == "td" || name_of(cell) == "th")) {
      cells.push_back(cell_text(cell, depth));
    }
  }
  // A row without cells is left out, so every collected row has at least one.
  if (!cells.empty()) rows.push_back(std::move(cells));
}

// Rows of this table only (nested tables belong to their cells), and its caption.
void collect_table(const xmlNode* table, int depth, TableRows& rows, const xmlNode*& caption) {
  for (const xmlNode* child = table->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    const std::string_view name = name_of(child);
    if (name == "tr") collect_row(child, depth, rows);
    if (name == "caption" && caption == nullptr) caption = child;
    // Rows are taken in document order, so a tfoot written before the tbody stays before it.
    if (name == "thead" || name == "tbody" || name == "tfoot") {
      for (const xmlNode* row = child->children; row != nullptr; row = row->next) {
        if (row->type == XML_ELEMENT_NODE && name_of(row) == "tr") collect_row(row, depth, rows);
      }
    }
  }
}

// A pipe table whose first row is the header. Columns are padded to line up when the table fits
// the width; a wider table is left unpadded rather than wrapped.
void render_table(Renderer& r, const xmlNode* node) {
  flush_paragraph(r);
  request_blank_line(r);
  TableRows rows;
  const xmlNode* caption = nullptr;
  collect_table(node, r.depth, rows, caption);
  if (caption != nullptr) {
    const std::string text = inline_text(r, caption);
    if (!text.empty()) {
      for (const std::string& line : wrap_text(text, available_width(r))) emit_line(r, line);
    }
  }
  std::size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  if (columns > 0) {
    // Three is the least width because the separator row uses at least "---".
    std::vector<int> widths(columns, 3);
    for (auto& row : rows) {
      // Short rows are filled with empty cells, so row_line can index every column.
      row.resize(columns);
      for (std::size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], text_width(row[c]));
    }
    // One column for the opening "|", then each cell adds its width, two spaces and a "|": widths
    // 3 and 5 give 1 + 6 + 8 = 15.
    int total = 1;
    for (const int w : widths) total += w + 3;
    const bool padded = total <= available_width(r);
    const auto row_line = [&](const std::vector<std::string>& row) {
      std::string line = "|";
      for (std::size_t c = 0; c < columns; ++c) {
        line += " " + row[c];
        // Padding counts display columns rather than bytes, so cells with wide characters still
        // line up.
        if (padded) line += std::string(widths[c] - text_width(row[c]), ' ');
        line += " |";
      }
      return line;
    };
    emit_line(r, row_line(rows[0]));
    std::string separator = "|";
    for (std::size_t c = 0; c < columns; ++c) separator += " " + std::string(padded ? widths[c] : 3, '-') + " |";
    emit_line(r, separator);
    for (std::size_t i = 1; i < rows.size(); ++i) emit_line(r, row_line(rows[i]));
  }
  request_blank_line(r);
}

void render_element(Renderer& r, const xmlNode* node) {
  const Kind kind = kind_of(name_of(node));
  if (kind == Kind::Skip) return;
  // Tested before in_pre so that a <br> also ends a line in preformatted text.
  if (kind == Kind::Break) {
    r.paragraph += '\n';
    return;
  }
  if (r.in_pre) {  // inside preformatted text every element is inline
    render_children(r, node);
    return;
  }
  switch (kind) {
    case Kind::Inline: render_children(r, node); break;
    case Kind::Line:
      flush_paragraph(r);
      render_children(r, node);
      flush_paragraph(r);
      break;
    case Kind::Paragraph:
      flush_paragraph(r);
      // Requested only after the flush, or the text before this block would take the blank line.
      request_blank_line(r);
      render_children(r, node);
      flush_paragraph(r);
      request_blank_line(r);
      break;
    case Kind::Heading: render_heading(r, node); break;
    case Kind::List: render_list(r, node); break;
    case Kind::ListItem: render_list_item(r, node); break;
    case Kind::Quote:
      flush_paragraph(r);
      request_blank_line(r);
      render_in_prefix(r, node, "> ", "> ");
      request_blank_line(r);
      break;
    case Kind::DefinitionData: render_in_prefix(r, node, "  ", "  "); break;
    case Kind::Pre: render_pre(r, node); break;
    case Kind::Table: render_table(r, node); break;
    case Kind::Rule:
      flush_paragraph(r);
      request_blank_line(r);
      emit_line(r, "---");
      request_blank_line(r);
      break;
    // Both have returned above; they are listed so that the switch names every Kind.
    case Kind::Skip:
    case Kind::Break: break;
  }
}

void append_text_node(Renderer& r, const xmlNode* node) {
  const std::string_view text = node->content ? reinterpret_cast<const char*>(node->content) : "";
  if (r.in_pre) r.paragraph += text;
  else append_collapsed(r, text);
}

bool is_text_node(const xmlNode* node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

// The text of a subtree as running text, walked without recursion.
void append_flat_text(Renderer& r, const xmlNode* root) {
  const xmlNode* node = root;
  while (node != nullptr) {
    bool descend = false;
    if (is_text_node(node)) {
      append_text_node(r, node);
    } else if (node->type == XML_ELEMENT_NODE) {
      const Kind kind = kind_of(name_of(node));
      if (kind == Kind::Break) r.paragraph += '\n';
      // Descending is decided by Skip alone, so blocks at this depth add their text with no line
      // breaks of their own.
      descend = kind != Kind::Skip && node->children != nullptr;
    }
    if (descend) {
      node = node->children;
      continue;
    }
    while (node != root && node->next == nullptr) node = node->parent;
    // The climb above ends at the nearest ancestor with a next sibling, or at root. Stopping at
    // root matters because its siblings are visited by render_children.
    node = node == root ? nullptr : node->next;
  }
}

void render_node(Renderer& r, const xmlNode* node) {
  // Checked before the increment, and the increment is undone on leaving, so siblings start from
  // the same depth.
  if (r.depth >= kMaxStructureDepth) {
    append_flat_text(r, node);
    return;
  }
  ++r.depth;
  if (is_text_node(node)) append_text_node(r, node);
  else if (node->type == XML_ELEMENT_NODE) render_element(r, node);
  --r.depth;
}

}  // namespace

// Only element and text nodes produce output, so a document node gives an empty string. The last
// flush brings out text that no block has closed, and the result has no final newline.
std::string render_html_node(const xmlNode* node, int width) {
  Renderer r;
  r.width = width;
  render_node(r, node);
  flush_paragraph(r);
  std::string text;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += r.lines[i];
  }
  return text;
}

}  // namespace brenlo
