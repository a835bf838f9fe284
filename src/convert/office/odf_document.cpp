// OpenDocument text and presentations: content.xml streamed. Headings carry their outline
// level; lists count with numbers when their list style's level is a number style, the style
// being a named one of styles.xml or an automatic one of content.xml; tables become pipe tables;
// each presentation page is a "## Slide <n>" section whose title frame gives the "###" title.
// Footnotes, annotations, tracked changes and speaker notes are left out.
#include <charconv>
#include <set>
#include <unordered_set>

#include "convert/office/markdown_builder.h"
#include "convert/office/office_formats.h"
#include "convert/office/office_xml.h"
#include "convert/office/office_zip.h"

namespace brenlo::office {
namespace {

int int_attribute(const XmlEvent& event, std::string_view name, int fallback) {
  const std::string text = xml_attribute(event, name);
  int value = fallback;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Which levels of which list styles count with numbers, from every list style the walk meets.
class ListStyles {
 public:
  // Takes in a list style's start or one of its level styles; false for any other event.
  bool take(const XmlEvent& event) {
    if (event.kind != XmlEventKind::Start) return false;
    if (event.name == "list-style") {
      current_ = xml_attribute(event, "name");
      std::erase_if(numbered_, [&](const auto& key) { return key.first == current_; });  // a redefinition replaces it
      return true;
    }
    if (event.name != "list-level-style-number") return false;
    numbered_.insert({current_, int_attribute(event, "level", 1) - 1});
    return true;
  }

  bool numbered(const std::string& style, int level) const { return numbered_.contains({style, level}); }

 private:
  std::set<std::pair<std::string, int>> numbered_;
  std::string current_;
};

struct OpenList {
  std::string style;
  int counter = 0;
};

struct OpenParagraph {
  int heading_level = 0;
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
    } else if (list_styles_.take(event)) {
      // a list style's definition: nothing to show
    } else if (name == "page") {
      if (start) builder_.raw_block("## Slide " + std::to_string(++page_));
    } else if (name == "frame") {
      title_frame_ = start && xml_attribute(event, "class") == "title";
    } else if (name == "p" || name == "h") {
      if (start) paragraphs_.push_back({name == "h" ? int_attribute(event, "outline-level", 1) : 0, {}});
      else finish_paragraph();
    } else if (!start) {
      if (name == "list" && !lists_.empty()) lists_.pop_back();
      else if (name == "list-item") item_started_ = false;
      else if (name == "table") builder_.end_table();
    } else if (name == "list") {
      std::string style = xml_attribute(event, "style-name");
      if (style.empty() && !lists_.empty()) style = lists_.back().style;
      lists_.push_back({style});
    } else if (name == "list-item" && !lists_.empty()) {
      ++lists_.back().counter;
      item_started_ = true;
    } else if (paragraphs_.empty()) {
      table_element(name);
    } else {
      inline_element(event);
    }
  }

  MarkdownBuilder& builder() { return builder_; }
  ListStyles& list_styles() { return list_styles_; }

 private:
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
    OpenParagraph paragraph = std::move(paragraphs_.back());
    paragraphs_.pop_back();
    ParagraphStyle style;
    style.heading_level = title_frame_ ? 3 : paragraph.heading_level;
    if (style.heading_level == 0 && !lists_.empty()) {
      const int level = static_cast<int>(lists_.size()) - 1;
      const OpenList& list = lists_.back();
      style.list_level = level;
      style.marker = list_styles_.numbered(list.style, level) ? std::to_string(list.counter) + "." : "-";
      if (!item_started_) style.marker.clear();  // a further paragraph of the same item
      item_started_ = false;
    }
    builder_.paragraph(paragraph.text, style);
  }

  MarkdownBuilder builder_;
  ListStyles list_styles_;
  std::vector<OpenList> lists_;
  std::vector<OpenParagraph> paragraphs_;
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
    // Only the list styles: the master pages' header and footer text is no part of the body. A
    // damaged styles.xml costs the numbering only; a limit it breaks still stops the conversion.
    auto read = walk_xml(**styles, [&](const XmlEvent& event) { walker.list_styles().take(event); });
    if (!read && read.error().kind != FailureKind::Other) return std::unexpected(read.error());
  }
  auto walked = walk_xml(*content, [&](const XmlEvent& event) { walker.on_event(event); });
  if (!walked) return std::unexpected(walked.error());
  return walker.builder().finish();
}

}  // namespace brenlo::office
