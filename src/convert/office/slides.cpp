// PowerPoint presentations: ppt/presentation.xml gives the slides in show order through its
// relationships; each slide's shapes stream past in drawing order. A title placeholder becomes
// the section's "###" title, paragraphs of other placeholders become list items at their
// level, paragraphs of text boxes stay paragraphs unless they carry a bullet or a number of their
// own, and tables become pipe tables.
#include <charconv>

#include "convert/office/list_numbering.h"
#include "convert/office/markdown_builder.h"
#include "convert/office/office_formats.h"
#include "convert/office/office_xml.h"
#include "convert/office/office_zip.h"
#include "convert/sheet/ooxml_package.h"
#include "lib/text.h"

namespace brenlo::office {
namespace {

constexpr std::string_view kPresentationPart = "ppt/presentation.xml";

enum class ShapeRole : std::uint8_t { TextBox, Title, Body };

// A paragraph's own bullet: none said (the placeholder decides), a character, a number, or none.
enum class Bullet : std::uint8_t { Inherited, Character, Number, None };

class SlideWalker {
 public:
  explicit SlideWalker(MarkdownBuilder& builder) : builder_(builder) {}

  void on_event(const XmlEvent& event) {
    if (event.kind == XmlEventKind::Text) {
      if (in_text_) paragraph_ += event.text;
      return;
    }
    const bool start = event.kind == XmlEventKind::Start;
    const std::string_view name = event.name;
    if (name == "sp") {
      role_ = ShapeRole::TextBox;
      numbers_.restart();
    } else if (name == "ph" && start) {
      const std::string type = xml_attribute(event, "type");
      role_ = type == "title" || type == "ctrTitle" ? ShapeRole::Title : ShapeRole::Body;
      if (type == "sldNum" || type == "dt" || type == "ftr") role_ = ShapeRole::TextBox;
    } else if (name == "p") {
      if (start) {
        paragraph_.clear();
        level_ = 0;
        bullet_ = Bullet::Inherited;
      } else {
        finish_paragraph();
      }
    } else if (name == "pPr" && start) {
      int level = 0;
      const std::string text = xml_attribute(event, "lvl");
      if (std::from_chars(text.data(), text.data() + text.size(), level).ec == std::errc()) level_ = level;
    } else if ((name == "buChar" || name == "buBlip") && start) {
      bullet_ = Bullet::Character;
    } else if (name == "buAutoNum" && start) {
      bullet_ = Bullet::Number;
      const std::string text = xml_attribute(event, "startAt");
      start_at_ = 1;
      std::from_chars(text.data(), text.data() + text.size(), start_at_);
    } else if (name == "buNone" && start) {
      bullet_ = Bullet::None;
    } else if (name == "t") {
      in_text_ = start;
    } else if (name == "br" && start) {
      paragraph_ += '\n';
    } else if (name == "tbl") {
      start ? builder_.begin_table() : builder_.end_table();
    } else if (name == "tr" && start) {
      builder_.begin_row();
    } else if (name == "tc" && start) {
      builder_.begin_cell();
    }
  }

 private:
  void finish_paragraph() {
    ParagraphStyle style;
    if (builder_.in_table()) {
      builder_.paragraph(paragraph_);
      return;
    }
    if (role_ == ShapeRole::Title) {
      style.heading_level = 3;
    } else if (bullet_ == Bullet::Character || bullet_ == Bullet::Number || (bullet_ == Bullet::Inherited && role_ == ShapeRole::Body)) {
      // A body placeholder's paragraphs are bulleted unless they say otherwise; a text box's only
      // when they carry a bullet of their own.
      style.list_level = level_;
      style.marker = numbers_.marker("shape", level_, {.ordered = bullet_ == Bullet::Number, .start = start_at_});
    }
    if (style.list_level < 0 && !trim_unicode(paragraph_).empty()) numbers_.restart();
    builder_.paragraph(paragraph_, style);
  }

  MarkdownBuilder& builder_;
  ShapeRole role_ = ShapeRole::TextBox;
  std::string paragraph_;
  int level_ = 0;
  Bullet bullet_ = Bullet::Inherited;
  int start_at_ = 1;
  ListNumbering numbers_;
  bool in_text_ = false;
};

// The slide parts in show order.
OfficeResult<std::vector<std::string>> slide_parts(const zip::ZipArchive& archive) {
  auto presentation = read_required_entry(archive, kPresentationPart);
  if (!presentation) return std::unexpected(presentation.error());
  auto relationships = read_relationships(archive, kPresentationPart);
  if (!relationships) return std::unexpected(relationships.error());
  std::vector<std::string> parts;
  auto walked = walk_xml(*presentation, [&](const XmlEvent& event) {
    if (event.kind != XmlEventKind::Start || event.name != "sldId") return;
    if (const auto it = relationships->find(xml_relationship_id(event)); it != relationships->end()) {
      parts.push_back(it->second);
    }
  });
  if (!walked) return std::unexpected(walked.error());
  return parts;
}

}  // namespace

OfficeResult<std::string> slides_to_markdown(const zip::ZipArchive& archive) {
  auto parts = slide_parts(archive);
  if (!parts) return std::unexpected(parts.error());
  MarkdownBuilder builder;
  int number = 0;
  for (const std::string& part : *parts) {
    auto xml = read_named_entry(archive, part);
    if (!xml) return std::unexpected(xml.error());
    if (!*xml) continue;
    builder.raw_block("## Slide " + std::to_string(++number));
    SlideWalker walker(builder);
    auto walked = walk_xml(**xml, [&](const XmlEvent& event) { walker.on_event(event); });
    if (!walked) return std::unexpected(walked.error());
  }
  return builder.finish();
}

}  // namespace brenlo::office
