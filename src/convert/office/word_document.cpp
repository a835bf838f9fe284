// Word documents: word/document.xml streamed paragraph by paragraph. Heading levels come from
// the paragraph's style or the styles it is based on (an outline level, or a "heading N"/"Title"
// name in word/styles.xml); list items from numbering properties on the paragraph or its styles,
// bullets or numbers from their start value as word/numbering.xml says.
#include <map>
#include <optional>
#include <unordered_map>

#include "convert/office/list_numbering.h"
#include "convert/office/markdown_builder.h"
#include "convert/office/office_formats.h"
#include "convert/office/office_xml.h"
#include "convert/office/office_zip.h"
#include "convert/office/style_chain.h"
#include "lib/text.h"

namespace brenlo::office {
namespace {

// What a paragraph style sets itself; unset fields come from the style it is based on.
struct ParagraphProperties {
  std::string based_on;
  std::optional<int> heading_level;  // 0 for "not a heading"
  std::optional<std::string> num_id;  // "0" for "not in a list"
  std::optional<int> list_level;
};

using StyleTable = std::unordered_map<std::string, ParagraphProperties>;

const ParagraphProperties* find_style(const StyleTable& styles, const std::string& id) {
  const auto it = styles.find(id);
  return it == styles.end() ? nullptr : &it->second;
}

// The style's value of one property, from itself or the styles it is based on.
template <typename Own>
auto style_value(const StyleTable& styles, const std::string& id, Own own) {
  return inherited(find_style(styles, id), [&](const ParagraphProperties& style) { return find_style(styles, style.based_on); }, own);
}

// Paragraph styles by id, with the heading level and list numbering each sets itself.
OfficeResult<StyleTable> read_styles(const zip::ZipArchive& archive) {
  StyleTable styles;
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
    } else if (event.name == "basedOn") {
      current->based_on = xml_attribute(event, "val");
    } else if (event.name == "name") {
      const std::string name = ascii_lower(xml_attribute(event, "val"));
      if (name == "title") current->heading_level = 1;
      else if (name.starts_with("heading ")) current->heading_level = leading_int(name.substr(8), 0);
    } else if (event.name == "outlineLvl") {
      const int level = leading_int(xml_attribute(event, "val"), -1) + 1;
      current->heading_level = level >= 1 && level <= 9 ? level : 0;  // 9 is the "body text" level
    } else if (event.name == "numId") {
      current->num_id = xml_attribute(event, "val");
    } else if (event.name == "ilvl") {
      current->list_level = leading_int(xml_attribute(event, "val"), 0);
    }
  });
  if (!walked) return std::unexpected(walked.error());
  return styles;
}

using NumberingFormats = std::map<std::pair<std::string, int>, ListLevelFormat>;

// How each (numbering id, level) shows its items: bullets or numbers, and the first number,
// which a numbering instance may override for a level of its abstract numbering.
OfficeResult<NumberingFormats> read_numbering(const zip::ZipArchive& archive) {
  NumberingFormats formats;
  auto xml = read_named_entry(archive, "word/numbering.xml");
  if (!xml) return std::unexpected(xml.error());
  if (!*xml) return formats;
  std::map<std::pair<std::string, int>, ListLevelFormat> abstract_formats;
  std::map<std::string, std::string> num_to_abstract;
  std::map<std::pair<std::string, int>, int> start_overrides;
  std::string abstract_id;
  std::string num_id;
  int level = 0;
  auto walked = walk_xml(**xml, [&](const XmlEvent& event) {
    if (event.kind != XmlEventKind::Start) return;
    const std::string_view name = event.name;
    if (name == "abstractNum") abstract_id = xml_attribute(event, "abstractNumId");
    else if (name == "num") num_id = xml_attribute(event, "numId");
    else if (name == "lvl" || name == "lvlOverride") level = leading_int(xml_attribute(event, "ilvl"), 0);
    else if (name == "abstractNumId" && !num_id.empty()) num_to_abstract[num_id] = xml_attribute(event, "val");
    else if (name == "startOverride" && !num_id.empty()) start_overrides[{num_id, level}] = leading_int(xml_attribute(event, "val"), 1);
    else if (!num_id.empty()) return;  // a level an override redefines keeps the abstract's format here
    else if (name == "numFmt") {
      const std::string format = xml_attribute(event, "val");
      abstract_formats[{abstract_id, level}].ordered = format != "bullet" && format != "none";
    } else if (name == "start") {
      abstract_formats[{abstract_id, level}].start = leading_int(xml_attribute(event, "val"), 1);
    }
  });
  if (!walked) return std::unexpected(walked.error());
  for (const auto& [num, abstract] : num_to_abstract) {
    for (auto it = abstract_formats.lower_bound({abstract, 0}); it != abstract_formats.end() && it->first.first == abstract; ++it) {
      ListLevelFormat format = it->second;
      if (const auto start = start_overrides.find({num, it->first.second}); start != start_overrides.end()) format.start = start->second;
      formats[{num, it->first.second}] = format;
    }
  }
  return formats;
}

struct OpenWordParagraph {
  std::string style_id;
  std::string num_id;
  int list_level = -1;
  int outline_level = -1;
  std::string text;
};

// Streams the body into the builder.
class WordWalker {
 public:
  WordWalker(const StyleTable& styles, const NumberingFormats& numbering)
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
    OpenWordParagraph& paragraph = open_.back();
    if (event.name == "pStyle") paragraph.style_id = xml_attribute(event, "val");
    else if (event.name == "numId") paragraph.num_id = xml_attribute(event, "val");
    else if (event.name == "ilvl") paragraph.list_level = leading_int(xml_attribute(event, "val"), 0);
    else if (event.name == "outlineLvl") paragraph.outline_level = leading_int(xml_attribute(event, "val"), -1);
  }

  void finish_paragraph() {
    if (open_.empty()) return;
    OpenWordParagraph paragraph = std::move(open_.back());
    open_.pop_back();
    const auto own = [&](auto field) { return style_value(styles_, paragraph.style_id, field); };
    ParagraphStyle style;
    style.heading_level = paragraph.outline_level >= 0 && paragraph.outline_level < 9
                              ? paragraph.outline_level + 1
                              : own([](const ParagraphProperties& s) { return s.heading_level; }).value_or(0);
    const std::string num_id = paragraph.num_id.empty()
                                   ? own([](const ParagraphProperties& s) { return s.num_id; }).value_or("")
                                   : paragraph.num_id;
    if (style.heading_level == 0 && !num_id.empty() && num_id != "0") {
      style.list_level = paragraph.list_level >= 0 ? paragraph.list_level
                                                   : own([](const ParagraphProperties& s) { return s.list_level; }).value_or(0);
      const auto format = numbering_.find({num_id, style.list_level});
      style.marker = numbers_.marker(num_id, style.list_level, format == numbering_.end() ? ListLevelFormat{} : format->second);
    }
    if (trim_unicode(paragraph.text).empty()) return;
    if (style.list_level < 0) numbers_.restart();
    builder_.paragraph(paragraph.text, style);
  }

  const StyleTable& styles_;
  const NumberingFormats& numbering_;
  ListNumbering numbers_;
  MarkdownBuilder builder_;
  std::vector<OpenWordParagraph> open_;  // a text box's paragraphs open inside their anchor's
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
