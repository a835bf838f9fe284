// PowerPoint 97-2003 (.ppt, .pps, .pot): a walk over the records of the "PowerPoint Document"
// stream. The slide list (SlideListWithText, instance 0) holds each slide's text: a
// SlidePersistAtom starts a slide, a TextHeaderAtom says whether the text that follows is a
// title or body, TextCharsAtom (UTF-16) and TextBytesAtom (8-bit) hold it. Text boxes keep their
// text in the slide's drawing instead (inside the SlideContainer the persist directory names for
// the slide), where a placeholder shape holds only an OutlineTextRefAtom to its slide list text;
// each slide shows both, every text once. Files without a slide list are read slide container
// by slide container. A StyleTextPropAtom after a text says, paragraph by paragraph, whether it is
// bulleted and at which indent level. Notes and masters are left out. A CryptSession10Container
// means the file is encrypted.
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <unordered_set>
#include <vector>

#include "convert/office/little_endian.h"
#include "convert/office/markdown_builder.h"
#include "convert/office/office_formats.h"
#include "convert/office/ole_container.h"
#include "lib/text.h"

namespace brenlo::office {
namespace {

enum RecordType : std::uint16_t {
  kSlideContainer = 1006, kNotesContainer = 1008, kSlidePersistAtom = 1011, kMainMaster = 1016,
  kOutlineTextRefAtom = 3998, kTextHeaderAtom = 3999, kTextCharsAtom = 4000, kStyleTextPropAtom = 4001,
  kTextBytesAtom = 4008,
  kSlideListWithText = 4080, kPersistDirectoryAtom = 6002, kCryptSession10Container = 0x2F14,
};

enum class TextRole : std::uint8_t { Title, Body, Other };

// One text of a slide. In the slide list `reference` is the text's place among the slide's
// texts; in a drawing a shape that shows a slide list text holds only that place (text empty),
// and a shape with text of its own has reference -1.
// The look of one paragraph of a text: whether it says it is bulleted (nothing when it leaves
// that to its placeholder), and its indent level.
struct ParagraphBullet {
  std::optional<bool> bulleted;
  int level = 0;
};

struct TextRun {
  TextRole role = TextRole::Other;
  std::string text;
  int reference = -1;
  std::vector<ParagraphBullet> paragraphs;  // from the text's style atom, paragraph by paragraph
};

struct SlideText {
  std::uint32_t persist_id = 0;  // slide list: the persist object that holds the slide
  std::size_t offset = 0;        // drawing: where the slide container starts in the stream
  int headers = 0;               // slide list: text headers met so far
  std::vector<TextRun> runs;
};

TextRole role_of(std::uint32_t text_type) {
  if (text_type == 0 || text_type == 6) return TextRole::Title;
  if (text_type == 1 || text_type == 5 || text_type == 7 || text_type == 8) return TextRole::Body;
  return TextRole::Other;
}

std::string atom_text(std::uint16_t type, std::string_view data) {
  std::string out;
  if (type == kTextCharsAtom) {
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) append_utf8(out, le16(data, i));
  } else {
    for (const char c : data) append_utf8(out, static_cast<std::uint8_t>(c));
  }
  return out;
}

// The size of the paragraph properties (TextPFException) that follow `masks`, field by field in
// their order, or nothing when the record ends first.
std::optional<std::size_t> paragraph_properties_size(std::uint32_t masks, std::string_view rest) {
  const auto has = [&](int bit) { return (masks >> bit & 1u) != 0; };
  std::size_t size = (masks & 0x0F) != 0 ? 2 : 0;  // bullet flags
  for (const int bit : {7, 4, 6}) size += has(bit) ? 2 : 0;  // bullet character, font, size
  size += has(5) ? 4 : 0;  // bullet colour
  for (const int bit : {11, 12, 13, 14, 8, 10, 15}) size += has(bit) ? 2 : 0;  // alignment .. default tab size
  if (has(20)) {
    if (size + 2 > rest.size()) return std::nullopt;
    size += 2 + 4 * std::size_t(le16(rest, size));  // tab stops
  }
  size += has(16) ? 2 : 0;  // font alignment
  size += (masks & 0x000E0000u) != 0 ? 2 : 0;  // wrap flags
  size += has(21) ? 2 : 0;  // text direction
  if (size > rest.size()) return std::nullopt;
  return size;
}

// The paragraph runs of a StyleTextPropAtom over the text atom before it: each run covers a
// number of the text's characters (UTF-16 units or bytes, the last paragraph's implied mark
// included), so as many paragraphs as marks fall in it.
std::vector<ParagraphBullet> paragraph_bullets(std::string_view atom, std::uint16_t text_type, std::string_view text) {
  const std::size_t unit = text_type == kTextCharsAtom ? 2 : 1;
  std::vector<std::size_t> marks;  // the unit index of each paragraph's end
  for (std::size_t i = 0; i + unit <= text.size(); i += unit) {
    if ((unit == 2 ? le16(text, i) : static_cast<std::uint8_t>(text[i])) == '\r') marks.push_back(i / unit);
  }
  marks.push_back(text.size() / unit);
  std::vector<ParagraphBullet> paragraphs;
  std::size_t at = 0;
  std::size_t run_start = 0;
  while (paragraphs.size() < marks.size() && at + 10 <= atom.size()) {
    const std::uint32_t characters = le32(atom, at);
    ParagraphBullet look{.bulleted = std::nullopt, .level = le16(atom, at + 4)};
    const std::uint32_t masks = le32(atom, at + 6);
    const std::string_view rest = atom.substr(at + 10);
    if ((masks & 0x01) != 0 && rest.size() >= 2) look.bulleted = (le16(rest, 0) & 0x01) != 0;
    const auto size = paragraph_properties_size(masks, rest);
    if (!size || characters == 0) break;
    at += 10 + *size;
    run_start += characters;
    while (paragraphs.size() < marks.size() && marks[paragraphs.size()] < run_start) paragraphs.push_back(look);
  }
  return paragraphs;
}

struct Scan {
  std::vector<SlideText> listed;  // from the slide list
  std::vector<SlideText> drawn;   // from the slide containers, in stream order
  std::vector<std::string_view> persist_directories;  // in stream order: a later one overrides
  bool encrypted = false;
  // The text atom just read and the run it made, for the style atom that may follow it.
  std::uint16_t last_text_type = 0;
  std::string_view last_text;
  TextRun* last_run = nullptr;
};

// Where the persist directories put each wanted persist object. A directory holds runs of a
// starting id and a count, each followed by that many stream offsets.
std::unordered_map<std::uint32_t, std::size_t> persist_offsets(const Scan& scan, const std::unordered_set<std::uint32_t>& wanted) {
  std::unordered_map<std::uint32_t, std::size_t> offsets;
  for (const std::string_view directory : scan.persist_directories) {
    std::size_t at = 0;
    while (at + 4 <= directory.size()) {
      const std::uint32_t entry = le32(directory, at);
      const std::uint32_t first = entry & 0xFFFFF;
      const std::uint32_t count = entry >> 20;
      at += 4;
      for (std::uint32_t i = 0; i < count && at + 4 <= directory.size(); ++i, at += 4) {
        if (wanted.contains(first + i)) offsets[first + i] = le32(directory, at);
      }
    }
  }
  return offsets;
}

struct Open {
  std::uint16_t type;
  std::uint16_t instance;
  std::size_t end;
};

bool inside(const std::vector<Open>& open, std::uint16_t type) {
  return std::ranges::any_of(open, [&](const Open& o) { return o.type == type; });
}

// Takes in one atom: slide list entries, text headers, text and references to slide list texts.
void scan_atom(std::uint16_t type, std::string_view data, const std::vector<Open>& open, TextRole& role, Scan& scan) {
  const bool in_slide_list = std::ranges::any_of(open, [](const Open& o) { return o.type == kSlideListWithText && o.instance == 0; });
  const bool in_slide = !in_slide_list && inside(open, kSlideContainer) && !scan.drawn.empty();
  TextRun* const styled_run = std::exchange(scan.last_run, nullptr);  // only the atom right after a text styles it
  if (type == kPersistDirectoryAtom) {
    scan.persist_directories.push_back(data);
  } else if (type == kSlidePersistAtom && in_slide_list) {
    scan.listed.push_back({le32(data, 0), 0, 0, {}});
  } else if (type == kTextHeaderAtom) {
    role = role_of(le32(data, 0));
    if (in_slide_list && !scan.listed.empty()) ++scan.listed.back().headers;
  } else if (type == kOutlineTextRefAtom && in_slide) {
    scan.drawn.back().runs.push_back({TextRole::Other, {}, static_cast<int>(le32(data, 0))});
  } else if ((type == kTextCharsAtom || type == kTextBytesAtom) && !inside(open, kNotesContainer) && !inside(open, kMainMaster)) {
    if (in_slide_list && !scan.listed.empty()) {
      SlideText& slide = scan.listed.back();
      scan.last_run = &slide.runs.emplace_back(TextRun{role, atom_text(type, data), slide.headers - 1, {}});
    } else if (in_slide) {
      scan.last_run = &scan.drawn.back().runs.emplace_back(TextRun{role, atom_text(type, data), -1, {}});
    }
    scan.last_text_type = type;
    scan.last_text = data;
    role = TextRole::Other;
  } else if (type == kStyleTextPropAtom && styled_run != nullptr) {
    styled_run->paragraphs = paragraph_bullets(data, scan.last_text_type, scan.last_text);
  }
}

OfficeResult<Scan> scan_records(std::string_view stream) {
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
    if ((version_instance & 0x0F) == 0x0F) {
      if (open.size() >= static_cast<std::size_t>(kLimits.max_xml_depth)) {
        return limit_exceeded("max_record_depth", "记录嵌套 " + over_limit_detail(open.size() + 1, kLimits.max_xml_depth) + " 层");
      }
      open.push_back({type, static_cast<std::uint16_t>(version_instance >> 4), end});
      if (type == kSlideContainer) scan.drawn.push_back({0, at, 0, {}});
      at += 8;
      continue;
    }
    scan_atom(type, stream.substr(at + 8, end - at - 8), open, role, scan);
    at = end;
  }
  return scan;
}

// The drawing of each slide of the slide list: the slide container its persist object points
// at, or without a persist directory the container in the same place; null when there is none.
std::vector<const SlideText*> drawings_of(const Scan& scan) {
  std::vector<const SlideText*> drawings(scan.listed.size(), nullptr);
  if (scan.persist_directories.empty()) {
    for (std::size_t i = 0; i < drawings.size() && i < scan.drawn.size(); ++i) drawings[i] = &scan.drawn[i];
    return drawings;
  }
  std::unordered_map<std::size_t, const SlideText*> by_offset;
  for (const SlideText& drawn : scan.drawn) by_offset.emplace(drawn.offset, &drawn);
  std::unordered_set<std::uint32_t> wanted;
  for (const SlideText& slide : scan.listed) wanted.insert(slide.persist_id);
  const auto offsets = persist_offsets(scan, wanted);
  for (std::size_t i = 0; i < drawings.size(); ++i) {
    const auto offset = offsets.find(scan.listed[i].persist_id);
    if (offset == offsets.end()) continue;
    if (const auto drawn = by_offset.find(offset->second); drawn != by_offset.end()) drawings[i] = drawn->second;
  }
  return drawings;
}

// A slide's texts, each once: the slide list texts no shape shows first, then the shapes in
// drawing order, a placeholder giving the slide list text it shows and a text box its own text
// unless the slide list holds the same text.
std::vector<TextRun> slide_runs(const SlideText& listed, const SlideText* drawing) {
  if (drawing == nullptr) return listed.runs;
  std::unordered_map<int, std::vector<const TextRun*>> listed_by_place;
  std::unordered_set<std::string_view> listed_texts;
  for (const TextRun& run : listed.runs) {
    listed_by_place[run.reference].push_back(&run);
    listed_texts.insert(run.text);
  }
  std::unordered_set<int> shown;
  for (const TextRun& item : drawing->runs) {
    if (item.reference >= 0) shown.insert(item.reference);
  }
  std::vector<TextRun> runs;
  for (const TextRun& run : listed.runs) {
    if (run.reference < 0 || !shown.contains(run.reference)) runs.push_back(run);
  }
  for (const TextRun& item : drawing->runs) {
    if (item.reference < 0) {
      if (!listed_texts.contains(item.text)) runs.push_back(item);
    } else if (shown.erase(item.reference) == 1) {  // the first shape that shows it
      if (const auto places = listed_by_place.find(item.reference); places != listed_by_place.end()) {
        for (const TextRun* run : places->second) runs.push_back(*run);
      }
    }
  }
  return runs;
}

// A title paragraph is the slide's "###" heading; a body placeholder's paragraphs are bulleted
// unless their style says otherwise, other texts' only where their style says so.
ParagraphStyle slide_paragraph_style(TextRole role, const ParagraphBullet& look) {
  ParagraphStyle style;
  if (role == TextRole::Title) {
    style.heading_level = 3;
  } else if (look.bulleted.value_or(role == TextRole::Body)) {
    style.list_level = std::clamp(look.level, 0, 8);
    style.marker = "-";
  }
  return style;
}

void add_slide(MarkdownBuilder& builder, int number, const std::vector<TextRun>& runs) {
  builder.raw_block("## Slide " + std::to_string(number));
  for (const TextRun& run : runs) {
    std::string paragraph;
    std::size_t index = 0;
    for (const char c : run.text + '\r') {
      if (c != '\r') {
        paragraph += c == '\x0b' ? '\n' : c;
        continue;
      }
      const ParagraphBullet look = index < run.paragraphs.size() ? run.paragraphs[index] : ParagraphBullet{};
      builder.paragraph(paragraph, slide_paragraph_style(run.role, look));
      paragraph.clear();
      ++index;
    }
  }
}

// Every slide in show order: the slide list's with their drawings, or without a slide list the
// slide containers'.
void add_slides(MarkdownBuilder& builder, const Scan& scan) {
  int number = 0;
  if (scan.listed.empty()) {
    for (const SlideText& drawn : scan.drawn) add_slide(builder, ++number, drawn.runs);
    return;
  }
  const auto drawings = drawings_of(scan);
  for (std::size_t i = 0; i < scan.listed.size(); ++i) add_slide(builder, ++number, slide_runs(scan.listed[i], drawings[i]));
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
  MarkdownBuilder builder;
  add_slides(builder, *scan);
  return builder.finish();
}

}  // namespace brenlo::office
