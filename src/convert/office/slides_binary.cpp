// PowerPoint 97-2003 (.ppt, .pps, .pot): a walk over the records of the "PowerPoint Document"
// stream. The slide list (SlideListWithText, instance 0) holds each slide's text: a
// SlidePersistAtom starts a slide, a TextHeaderAtom says whether the text that follows is a
// title or body, TextCharsAtom (UTF-16) and TextBytesAtom (8-bit) hold it. Files that keep their
// text only in the slides' drawings are read slide container by slide container instead.
// Notes and masters are left out. A CryptSession10Container means the file is encrypted.
#include <algorithm>
#include <vector>

#include "convert/html/unicode_text.h"
#include "convert/office/markdown_builder.h"
#include "convert/office/office_formats.h"
#include "convert/office/little_endian.h"
#include "convert/office/ole_container.h"

namespace brenlo::office {
namespace {

enum RecordType : std::uint16_t {
  kSlideContainer = 1006, kNotesContainer = 1008, kSlidePersistAtom = 1011, kMainMaster = 1016,
  kTextHeaderAtom = 3999, kTextCharsAtom = 4000, kTextBytesAtom = 4008, kSlideListWithText = 4080,
  kCryptSession10Container = 0x2F14,
};


enum class TextRole : std::uint8_t { Title, Body, Other };

struct SlideText {
  std::vector<std::pair<TextRole, std::string>> runs;
};

TextRole role_of(std::uint32_t text_type) {
  if (text_type == 0 || text_type == 6) return TextRole::Title;
  if (text_type == 1 || text_type == 5 || text_type == 7 || text_type == 8) return TextRole::Body;
  return TextRole::Other;
}

std::string atom_text(std::uint16_t type, std::string_view data) {
  std::string out;
  if (type == kTextCharsAtom) {
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) unicode::append_utf8(out, le16(data, i));
  } else {
    for (const char c : data) unicode::append_utf8(out, static_cast<std::uint8_t>(c));
  }
  return out;
}

struct Scan {
  std::vector<SlideText> listed;    // from the slide list
  std::vector<SlideText> drawn;     // from the slide containers
  bool encrypted = false;
};

OfficeResult<Scan> scan_records(std::string_view stream) {
  struct Open {
    std::uint16_t type;
    std::uint16_t instance;
    std::size_t end;
  };
  Scan scan;
  std::vector<Open> open;
  TextRole role = TextRole::Other;
  std::size_t at = 0;
  while (at + 8 <= stream.size()) {
    while (!open.empty() && at >= open.back().end) open.pop_back();
    const std::uint16_t version_instance = le16(stream, at);
    const std::uint16_t type = le16(stream, at + 2);
    const std::uint32_t length = le32(stream, at + 4);
    const std::size_t end = std::min<std::size_t>(stream.size(), at + 8 + std::size_t(length));
    if (type == kCryptSession10Container) scan.encrypted = true;
    const auto inside = [&](std::uint16_t wanted) {
      return std::ranges::any_of(open, [&](const Open& o) { return o.type == wanted; });
    };
    if ((version_instance & 0x0F) == 0x0F) {
      if (open.size() >= static_cast<std::size_t>(kLimits.max_xml_depth)) {
        return limit_exceeded("max_record_depth", "记录嵌套 " + over_limit_detail(open.size() + 1, kLimits.max_xml_depth) + " 层");
      }
      open.push_back({type, static_cast<std::uint16_t>(version_instance >> 4), end});
      if (type == kSlideContainer) scan.drawn.emplace_back();
      at += 8;
      continue;
    }
    const std::string_view data = stream.substr(at + 8, end - at - 8);
    const bool in_slide_list = std::ranges::any_of(open, [](const Open& o) { return o.type == kSlideListWithText && o.instance == 0; });
    if (type == kSlidePersistAtom && in_slide_list) {
      scan.listed.emplace_back();
    } else if (type == kTextHeaderAtom) {
      role = role_of(le32(data, 0));
    } else if ((type == kTextCharsAtom || type == kTextBytesAtom) && !inside(kNotesContainer) && !inside(kMainMaster)) {
      std::vector<SlideText>& slides = in_slide_list ? scan.listed : scan.drawn;
      if ((in_slide_list || inside(kSlideContainer)) && !slides.empty()) slides.back().runs.emplace_back(role, atom_text(type, data));
      role = TextRole::Other;
    }
    at = end;
  }
  return scan;
}

void add_slide(MarkdownBuilder& builder, int number, const SlideText& slide) {
  builder.raw_block("## Slide " + std::to_string(number));
  for (const auto& [role, text] : slide.runs) {
    std::string paragraph;
    for (const char c : text + '\r') {
      if (c != '\r') {
        paragraph += c == '\x0b' ? '\n' : c;
        continue;
      }
      ParagraphStyle style;
      if (role == TextRole::Title) style.heading_level = 3;
      if (role == TextRole::Body) {
        style.list_level = 0;
        style.marker = "-";
      }
      builder.paragraph(paragraph, style);
      paragraph.clear();
    }
  }
}

}  // namespace

OfficeResult<std::string> slides_binary_to_markdown(const OleDocument& document) {
  const auto names = ole_stream_names(document);
  if (std::ranges::find(names, "EncryptedSummary") != names.end()) return encrypted();
  auto stream = read_ole_stream(document, "PowerPoint Document");
  if (!stream) return std::unexpected(stream.error());
  if (!*stream) return other_failure("缺少 PowerPoint Document 流");
  auto scan = scan_records(**stream);
  if (!scan) return std::unexpected(scan.error());
  if (scan->encrypted) return encrypted();
  const bool listed_has_text = std::ranges::any_of(scan->listed, [](const SlideText& s) { return !s.runs.empty(); });
  const std::vector<SlideText>& slides = listed_has_text ? scan->listed : scan->drawn;
  MarkdownBuilder builder;
  int number = 0;
  for (const SlideText& slide : slides) add_slide(builder, ++number, slide);
  return builder.finish();
}

}  // namespace brenlo::office
