// OpenDocument text and presentations: content.xml streamed. Headings carry their outline level,
// given on the heading or by its paragraph style and the styles that one derives from; lists count
// with numbers from the level's start value when their list style's level is a number style, the
// list style named by the list or by its paragraphs' style, in styles.xml or content.xml; tables
// become pipe tables;
// each presentation page is a "## Slide <n>" section whose title frame gives the "###" title.
// Footnotes, annotations, tracked changes and speaker notes are left out.
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "convert/office/list_numbering.h"

#include "convert/office/markdown_builder.h"
#include "convert/office/office_formats.h"
#include "convert/office/office_xml.h"
#include "convert/office/office_zip.h"
#include "convert/office/style_chain.h"

namespace brenlo::office {
namespace {

int int_attribute(const XmlEvent& event, std::string_view name, int fallback) { return leading_int(xml_attribute(event, name), fallback); }

std::optional<int> optional_int_attribute(const XmlEvent& event, std::string_view name) {
  const auto text = xml_optional_attribute(event, name);
  return text ? std::optional<int>(leading_int(*text, 0)) : std::nullopt;
}

// How each level of each list style shows its items, from every list style the walk meets.
class ListStyles {
 public:
  // Takes in a list style's start or one of its level styles; false for any other event.
  bool take(const XmlEvent& event) {
    if (event.kind != XmlEventKind::Start) return false;
    if (event.name == "list-style") {
      current_ = xml_attribute(event, "name");
      std::erase_if(levels_, [&](const auto& entry) { return entry.first.first == current_; });  // a redefinition replaces it
      return true;
    }
    const bool number = event.name == "list-level-style-number";
    if (!number && event.name != "list-level-style-bullet" && event.name != "list-level-style-image") return false;
    levels_[{current_, int_attribute(event, "level", 1) - 1}] = {number, int_attribute(event, "start-value", 1)};
    return true;
  }

  ListLevelFormat format(const std::string& style, int level) const {
    const auto it = levels_.find({style, level});
    return it == levels_.end() ? ListLevelFormat{} : it->second;
  }

 private:
  std::map<std::pair<std::string, int>, ListLevelFormat> levels_;
  std::string current_;
};

// What a paragraph style sets itself; unset fields come from its parent style.
struct OdfParagraphStyle {
  std::string parent;
  std::optional<int> outline_level;  // 0 for "not a heading"
  std::optional<std::string> list_style;
};

// The paragraph styles of styles.xml and content.xml: a heading's automatic style (a "P1" whose
// parent is "Heading 1") makes a heading of a plain paragraph, and a paragraph style may carry the
// list style of the list its paragraphs are items of.
class ParagraphStyles {
 public:
  bool take(const XmlEvent& event) {
    if (event.kind != XmlEventKind::Start || event.name != "style") return false;
    if (xml_attribute(event, "family") != "paragraph") return true;
    OdfParagraphStyle& style = styles_[xml_attribute(event, "name")] = {};  // a redefinition replaces it
    style.parent = xml_attribute(event, "parent-style-name");
    style.outline_level = optional_int_attribute(event, "default-outline-level");  // "" cancels the parent's
    style.list_style = xml_optional_attribute(event, "list-style-name");
    return true;
  }

  int outline_level(const std::string& name) const {
    return value(name, [](const OdfParagraphStyle& style) { return style.outline_level; }).value_or(0);
  }
  std::string list_style(const std::string& name) const {
    return value(name, [](const OdfParagraphStyle& style) { return style.list_style; }).value_or("");
  }

 private:
  const OdfParagraphStyle* find(const std::string& name) const {
    const auto it = styles_.find(name);
    return it == styles_.end() ? nullptr : &it->second;
  }
  template <typename Own>
  auto value(const std::string& name, Own own) const -> decltype(own(std::declval<const OdfParagraphStyle&>())) {
    return inherited(find(name), [&](const OdfParagraphStyle& style) { return find(style.parent); }, own);
  }

  std::unordered_map<std::string, OdfParagraphStyle> styles_;
};

// Where the styles of the document come from: both files' style definitions feed one table each.
struct DocumentStyles {
  ListStyles lists;
  ParagraphStyles paragraphs;

  bool take(const XmlEvent& event) { return lists.take(event) || paragraphs.take(event); }
};

struct OpenList {
  std::string style;              // empty: the list style of its paragraphs' style
  std::optional<int> item_value;  // the number an item asks for itself
  std::optional<int> last_number;
};

struct OpenOdfParagraph {
  int heading_level = 0;
  std::string style;
  std::string text;
};

class OdfWalker {
 public:
  void on_event(const XmlEvent& event) {
    if (skip_depth_ > 0) {
      if (event.kind == XmlEventKind::Start) ++skip_depth_;
      else if (event.kind == XmlEventKind::End) --skip_depth_;
      return;
    }
    if (event.kind == XmlEventKind::Text) {
      if (!paragraphs_.empty()) paragraphs_.back().text += event.text;
      return;
    }
    static const std::unordered_set<std::string_view> kSkipped = {
        "note", "annotation", "tracked-changes", "notes", "sequence-decls", "forms", "table-header-columns"};
    const bool start = event.kind == XmlEventKind::Start;
    const std::string_view name = event.name;
    if (start && kSkipped.contains(name)) {
      skip_depth_ = 1;
    } else if (styles_.take(event)) {
      // a style's definition: nothing to show
    } else if (name == "page") {
      if (start) builder_.raw_block("## Slide " + std::to_string(++page_));
    } else if (name == "frame") {
      title_frame_ = start && xml_attribute(event, "class") == "title";
    } else if (name == "p" || name == "h") {
      if (start) open_paragraph(event);
      else finish_paragraph();
    } else if (!start) {
      if (name == "list" && !lists_.empty()) close_list();
      else if (name == "list-item") item_started_ = false;
      else if (name == "table") builder_.end_table();
    } else if (name == "list") {
      open_list(event);
    } else if (name == "list-item" && !lists_.empty()) {
      lists_.back().item_value = optional_int_attribute(event, "start-value");
      item_started_ = true;
    } else if (paragraphs_.empty()) {
      table_element(name);
    } else {
      inline_element(event);
    }
  }

  MarkdownBuilder& builder() { return builder_; }
  DocumentStyles& styles() { return styles_; }

 private:
  void open_paragraph(const XmlEvent& event) {
    OpenOdfParagraph paragraph{.heading_level = 0, .style = xml_attribute(event, "style-name"), .text = {}};
    if (event.name == "h") {
      const auto level = optional_int_attribute(event, "outline-level");
      paragraph.heading_level = level > 0 ? *level : std::max(1, styles_.paragraphs.outline_level(paragraph.style));
    } else {
      paragraph.heading_level = styles_.paragraphs.outline_level(paragraph.style);
    }
    paragraphs_.push_back(std::move(paragraph));
  }

  // A list takes its parent's style unless it names one; a top-level list that continues the
  // numbering of the list before it goes on from that list's last number.
  void open_list(const XmlEvent& event) {
    OpenList list{.style = xml_attribute(event, "style-name"), .item_value = {}, .last_number = {}};
    if (list.style.empty() && !lists_.empty()) list.style = lists_.back().style;
    const bool continues = xml_attribute(event, "continue-numbering") == "true" || !xml_attribute(event, "continue-list").empty();
    if (lists_.empty() && continues) list.last_number = last_top_number_;
    lists_.push_back(std::move(list));
  }

  void close_list() {
    if (lists_.size() == 1) last_top_number_ = lists_.back().last_number;
    lists_.pop_back();
  }

  // The marker of an item's first paragraph: "-", or its number counted from the level's start.
  std::string item_marker(OpenList& list, const std::string& paragraph_style, int level) {
    const std::string style = list.style.empty() ? styles_.paragraphs.list_style(paragraph_style) : list.style;
    const ListLevelFormat format = styles_.lists.format(style, level);
    if (!format.ordered) return "-";
    const int number = list.item_value ? *list.item_value : list.last_number ? *list.last_number + 1 : format.start;
    list.item_value.reset();
    list.last_number = number;
    return std::to_string(number) + ".";
  }

  void table_element(std::string_view name) {
    if (name == "table") builder_.begin_table();
    else if (name == "table-row") builder_.begin_row();
    else if (name == "table-cell" || name == "covered-table-cell") builder_.begin_cell();
  }

  void inline_element(const XmlEvent& event) {
    std::string& text = paragraphs_.back().text;
    if (event.name == "s") text.append(std::clamp(int_attribute(event, "c", 1), 1, 1000), ' ');
    else if (event.name == "tab") text += '\t';
    else if (event.name == "line-break") text += '\n';
  }

  void finish_paragraph() {
    if (paragraphs_.empty()) return;
    OpenOdfParagraph paragraph = std::move(paragraphs_.back());
    paragraphs_.pop_back();
    ParagraphStyle style;
    style.heading_level = title_frame_ ? 3 : paragraph.heading_level;
    if (style.heading_level == 0 && !lists_.empty()) {
      style.list_level = static_cast<int>(lists_.size()) - 1;
      if (item_started_) style.marker = item_marker(lists_.back(), paragraph.style, style.list_level);
      item_started_ = false;  // a further paragraph of the same item has no marker
    }
    builder_.paragraph(paragraph.text, style);
  }

  MarkdownBuilder builder_;
  DocumentStyles styles_;
  std::vector<OpenList> lists_;
  std::optional<int> last_top_number_;
  std::vector<OpenOdfParagraph> paragraphs_;
  bool item_started_ = false;
  bool title_frame_ = false;
  int page_ = 0;
  int skip_depth_ = 0;
};

}  // namespace

OfficeResult<std::string> odf_to_markdown(const zip::ZipArchive& archive) {
  auto content = read_required_entry(archive, "content.xml");
  if (!content) return std::unexpected(content.error());
  OdfWalker walker;
  auto styles = read_named_entry(archive, "styles.xml");
  if (!styles) return std::unexpected(styles.error());
  if (*styles) {
    // Only the styles: the master pages' header and footer text is no part of the body. A damaged
    // styles.xml costs the headings and numbering it defines only; a limit it breaks still stops
    // the conversion.
    auto read = walk_xml(**styles, [&](const XmlEvent& event) { walker.styles().take(event); });
    if (!read && read.error().kind != FailureKind::Other) return std::unexpected(read.error());
  }
  auto walked = walk_xml(*content, [&](const XmlEvent& event) { walker.on_event(event); });
  if (!walked) return std::unexpected(walked.error());
  return walker.builder().finish();
}

}  // namespace brenlo::office
