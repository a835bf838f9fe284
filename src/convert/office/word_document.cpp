// Word documents: word/document.xml streamed paragraph by paragraph. Heading levels come from
// the paragraph's style (its outline level, or a "heading N"/"Title" name in word/styles.xml);
// list items from numbering properties on the paragraph or its style, bullets or numbers as
// word/numbering.xml says.
#include <charconv>
#include <map>
#include <unordered_map>

#include "convert/office/list_numbering.h"
#include "convert/office/markdown_builder.h"
#include "convert/office/office_formats.h"
#include "convert/office/office_xml.h"
#include "convert/office/office_zip.h"
#include "lib/text.h"

namespace brenlo::office {
namespace {

int to_int(const std::string& text, int fallback) {
  int value = fallback;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

struct ParagraphProperties {
  int heading_level = 0;
  std::string num_id;
  int list_level = 0;
};

// Paragraph styles by id, with the heading level and list numbering they give.
OfficeResult<std::unordered_map<std::string, ParagraphProperties>> read_styles(const zip::ZipArchive& archive) {
  std::unordered_map<std::string, ParagraphProperties> styles;
  auto xml = read_named_entry(archive, "word/styles.xml");
  if (!xml) return std::unexpected(xml.error());
  if (!*xml) return styles;
  ParagraphProperties* current = nullptr;
  auto walked = walk_xml(**xml, [&](const XmlEvent& event) {
    if (event.kind == XmlEventKind::End && event.name == "style") current = nullptr;
    if (event.kind != XmlEventKind::Start) return;
    if (event.name == "style") {
      current = xml_attribute(event, "type") == "paragraph" ? &styles[xml_attribute(event, "styleId")] : nullptr;
    } else if (current == nullptr) {
      return;
    } else if (event.name == "name") {
      const std::string name = ascii_lower(xml_attribute(event, "val"));
      if (name == "title") current->heading_level = 1;
      else if (name.starts_with("heading ")) current->heading_level = to_int(name.substr(8), 0);
    } else if (event.name == "outlineLvl") {
      current->heading_level = to_int(xml_attribute(event, "val"), -1) + 1;
    } else if (event.name == "numId") {
      current->num_id = xml_attribute(event, "val");
    } else if (event.name == "ilvl") {
      current->list_level = to_int(xml_attribute(event, "val"), 0);
    }
  });
  if (!walked) return std::unexpected(walked.error());
  for (auto& [id, style] : styles) {
    if (style.heading_level > 9) style.heading_level = 0;  // "body text" outline level
  }
  return styles;
}

// Whether each (numbering id, level) counts with numbers rather than bullets.
OfficeResult<std::map<std::pair<std::string, int>, bool>> read_numbering(const zip::ZipArchive& archive) {
  std::map<std::pair<std::string, int>, bool> ordered;
  auto xml = read_named_entry(archive, "word/numbering.xml");
  if (!xml) return std::unexpected(xml.error());
  if (!*xml) return ordered;
  std::map<std::pair<std::string, int>, bool> abstract_ordered;
  std::vector<std::pair<std::string, std::string>> num_to_abstract;
  std::string abstract_id;
  std::string num_id;
  int level = 0;
  auto walked = walk_xml(**xml, [&](const XmlEvent& event) {
    if (event.kind != XmlEventKind::Start) return;
    if (event.name == "abstractNum") abstract_id = xml_attribute(event, "abstractNumId");
    else if (event.name == "lvl") level = to_int(xml_attribute(event, "ilvl"), 0);
    else if (event.name == "numFmt" && num_id.empty()) {
      const std::string format = xml_attribute(event, "val");
      abstract_ordered[{abstract_id, level}] = format != "bullet" && format != "none";
    } else if (event.name == "num") num_id = xml_attribute(event, "numId");
    else if (event.name == "abstractNumId" && !num_id.empty()) num_to_abstract.emplace_back(num_id, xml_attribute(event, "val"));
  });
  if (!walked) return std::unexpected(walked.error());
  for (const auto& [num, abstract] : num_to_abstract) {
    for (auto it = abstract_ordered.lower_bound({abstract, 0}); it != abstract_ordered.end() && it->first.first == abstract; ++it) {
      ordered[{num, it->first.second}] = it->second;
    }
  }
  return ordered;
}

struct OpenParagraph {
  std::string style_id;
  std::string num_id;
  int list_level = -1;
  int outline_level = -1;
  std::string text;
};

// Streams the body into the builder.
class WordWalker {
 public:
  WordWalker(const std::unordered_map<std::string, ParagraphProperties>& styles,
             const std::map<std::pair<std::string, int>, bool>& numbering)
      : styles_(styles), numbering_(numbering) {}

  void on_event(const XmlEvent& event) {
    if (skip_depth_ > 0) {
      if (event.kind == XmlEventKind::Start) ++skip_depth_;
      else if (event.kind == XmlEventKind::End) --skip_depth_;
      return;
    }
    if (event.kind == XmlEventKind::Text) {
      if (in_text_ && !open_.empty()) open_.back().text += event.text;
      return;
    }
    const bool start = event.kind == XmlEventKind::Start;
    const std::string_view name = event.name;
    if (start && (name == "Fallback" || name == "delText" || name == "instrText" || name == "footnoteReference")) {
      skip_depth_ = 1;  // a drawing's fallback repeats its text; deleted text and field codes are not shown
    } else if (name == "p") {
      if (start) open_.emplace_back();
      else finish_paragraph();
    } else if (name == "t") {
      in_text_ = start;
    } else if (name == "r") {
      run_depth_ += start ? 1 : -1;
    } else if (!start) {
      if (name == "tbl") builder_.end_table();
    } else if (name == "tab" && !open_.empty() && run_depth_ > 0) {
      open_.back().text += '\t';
    } else if ((name == "br" || name == "cr") && !open_.empty()) {
      open_.back().text += '\n';
    } else if (name == "tbl") {
      builder_.begin_table();
    } else if (name == "tr") {
      builder_.begin_row();
    } else if (name == "tc") {
      builder_.begin_cell();
    } else if (!open_.empty()) {
      paragraph_property(event);
    }
  }

  MarkdownBuilder& builder() { return builder_; }

 private:
  void paragraph_property(const XmlEvent& event) {
    OpenParagraph& paragraph = open_.back();
    if (event.name == "pStyle") paragraph.style_id = xml_attribute(event, "val");
    else if (event.name == "numId") paragraph.num_id = xml_attribute(event, "val");
    else if (event.name == "ilvl") paragraph.list_level = to_int(xml_attribute(event, "val"), 0);
    else if (event.name == "outlineLvl") paragraph.outline_level = to_int(xml_attribute(event, "val"), -1);
  }

  void finish_paragraph() {
    if (open_.empty()) return;
    OpenParagraph paragraph = std::move(open_.back());
    open_.pop_back();
    ParagraphProperties from_style;
    if (const auto it = styles_.find(paragraph.style_id); it != styles_.end()) from_style = it->second;
    ParagraphStyle style;
    style.heading_level = paragraph.outline_level >= 0 && paragraph.outline_level < 9 ? paragraph.outline_level + 1
                                                                                      : from_style.heading_level;
    const std::string num_id = paragraph.num_id.empty() ? from_style.num_id : paragraph.num_id;
    if (style.heading_level == 0 && !num_id.empty() && num_id != "0") {
      style.list_level = paragraph.list_level >= 0 ? paragraph.list_level : from_style.list_level;
      const auto ordered = numbering_.find({num_id, style.list_level});
      style.marker = numbers_.marker(num_id, style.list_level, ordered != numbering_.end() && ordered->second);
    }
    if (trim_unicode(paragraph.text).empty()) return;
    if (style.list_level < 0) numbers_.restart();
    builder_.paragraph(paragraph.text, style);
  }

  const std::unordered_map<std::string, ParagraphProperties>& styles_;
  const std::map<std::pair<std::string, int>, bool>& numbering_;
  ListNumbering numbers_;
  MarkdownBuilder builder_;
  std::vector<OpenParagraph> open_;  // a text box's paragraphs open inside their anchor's
  bool in_text_ = false;
  int run_depth_ = 0;  // <w:tab> also stands in a paragraph's tab stops; only a run's is a character
  int skip_depth_ = 0;
};

}  // namespace

OfficeResult<std::string> word_to_markdown(const zip::ZipArchive& archive) {
  auto document = read_required_entry(archive, "word/document.xml");
  if (!document) return std::unexpected(document.error());
  auto styles = read_styles(archive);
  if (!styles) return std::unexpected(styles.error());
  auto numbering = read_numbering(archive);
  if (!numbering) return std::unexpected(numbering.error());
  WordWalker walker(*styles, *numbering);
  auto walked = walk_xml(*document, [&](const XmlEvent& event) { walker.on_event(event); });
  if (!walked) return std::unexpected(walked.error());
  return walker.builder().finish();
}

}  // namespace brenlo::office
