/*
 * Decodes the binary formatting tables of a .doc once into plain lookup data, then answers for one
 * paragraph mark at a time whether it is a heading, a list item or neither. The decoding yields
 * runs sorted by stream offset, styles indexed by istd and list formats keyed by (ilfo, ilvl), and
 * the lookup depends on that sorting, indexing and keying. One walk over property lists fills both
 * a paragraph's direct settings and a style's own, leaving -1 where nothing is said. The lookup
 * then merges them: the paragraph first, then its style, then the styles that one is based on.
 */
#include "convert/office/word_binary_paragraphs.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "convert/office/little_endian.h"
#include "convert/office/style_chain.h"
#include "lib/text.h"

namespace brenlo::office {
namespace {

constexpr std::uint16_t kSprmListLevel = 0x260A;     // sprmPIlvl
constexpr std::uint16_t kSprmListOverride = 0x460B;  // sprmPIlfo
constexpr std::uint16_t kSprmOutlineLevel = 0x2640;  // sprmPOutLvl
constexpr std::uint16_t kSprmTableDefinition = 0xD608;
constexpr std::uint16_t kSprmChangeTabs = 0xC615;
constexpr std::size_t kPageSize = 512;
constexpr std::size_t kLevelSize = 28;     // LVLF
constexpr std::size_t kOverrideSize = 16;  // LFO
constexpr int kMaxStyles = 4096;  // an istd has 12 bits

// Past the end this reads as 0, so a count or size byte missing from a truncated table means
// "none" instead of an out-of-range access.
std::uint8_t byte_at(std::string_view data, std::size_t at) {
  return at < data.size() ? static_cast<std::uint8_t>(data[at]) : 0;
}

// A start past the end gives an empty view, because substr would throw there; a size that runs too
// far is cut to what is left.
std::string_view sub(std::string_view data, std::size_t at, std::size_t size) {
  if (at >= data.size()) return {};
  return data.substr(at, size);
}

std::string_view table_part(std::string_view table, TableRange range) { return sub(table, range.offset, range.size); }

// The size of a property modifier's operand, or 0 when it cannot be told (the walk stops there).
std::size_t operand_size(std::uint16_t sprm, std::string_view rest) {
  // The top three bits of the code give the operand size: 0x260A >> 13 is 1, a one-byte operand,
  // and 0x460B >> 13 is 2, a two-byte one. Value 6 falls through to the variable sizes below.
  switch (sprm >> 13) {
    case 0: case 1: return 1;
    case 2: case 4: case 5: return 2;
    case 3: return 4;
    case 7: return 3;
    default: break;
  }
  // This operand starts with a two-byte length that counts one less than the bytes it takes in
  // all, hence the + 1. The other variable operands have a one-byte length that does not count
  // itself.
  if (sprm == kSprmTableDefinition) return rest.size() >= 2 ? std::size_t(le16(rest, 0)) + 1 : 0;
  const std::uint8_t size = byte_at(rest, 0);
  // 255 is not a real length here, so the next modifier cannot be located.
  if (sprm == kSprmChangeTabs && size == 255) return 0;
  return rest.empty() ? 0 : 1 + std::size_t(size);
}

// Applies the heading and list modifiers of a property list (grpprl) to `paragraph`.
void apply_sprms(std::string_view grpprl, BinaryParagraph& paragraph) {
  std::size_t at = 0;
  while (at + 2 <= grpprl.size()) {
    const std::uint16_t sprm = le16(grpprl, at);
    const std::string_view rest = grpprl.substr(at + 2);
    const std::size_t size = operand_size(sprm, rest);
    // A truncated or unmeasurable operand ends the walk, and the settings read before it stay in
    // effect.
    if (size == 0 || size > rest.size()) return;
    if (sprm == kSprmListLevel) paragraph.list_level = byte_at(rest, 0);
    else if (sprm == kSprmListOverride) paragraph.list = static_cast<std::int16_t>(le16(rest, 0));
    else if (sprm == kSprmOutlineLevel) paragraph.outline_level = byte_at(rest, 0);
    // Unknown modifiers are stepped over by size too. When a modifier occurs twice, the later one
    // wins.
    at += 2 + size;
  }
}

// The heading level a style's name gives: "heading N" (before any ",alias") or "Title".
int heading_of_name(std::string_view std_record, std::size_t name_at) {
  // The name is a two-byte character count followed by UTF-16 units.
  const std::size_t length = le16(std_record, name_at);
  std::string name;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint16_t c = le16(std_record, name_at + 2 + 2 * i);
    if (c == ',') break;
    // Non-ASCII characters become '?', which keeps the length but cannot match either name.
    name += c < 0x80 ? static_cast<char>(c) : '?';
  }
  name = ascii_lower(name);
  if (name == "title") return 1;
  // Exactly nine characters: "heading 2,h2" is cut to "heading 2" and gives 2, while "heading 10"
  // has ten and gives no heading.
  if (name.size() == 9 && name.starts_with("heading ") && name[8] >= '1' && name[8] <= '9') return name[8] - '0';
  return 0;
}

// One style definition (STD): its heading level and, for a paragraph style, the paragraph
// properties of its first property exception (UPX).
ParagraphFormats::Style read_style(std::string_view std_record, std::size_t base_size) {
  ParagraphFormats::Style style;
  // An early return leaves a default style, with no base and nothing set, which ends the
  // inheritance walk there.
  if (std_record.size() < base_size + 2 || base_size < 10) return style;
  const int identity = le16(std_record, 0) & 0x0FFF;  // sti
  const bool paragraph_style = (le16(std_record, 2) & 0x000F) == 1;
  if (!paragraph_style) return style;
  const int base = le16(std_record, 2) >> 4;  // istdBase; 0xFFF for none
  style.base = base == 0x0FFF ? -1 : base;
  // The built-in identity decides before the name does, so a built-in heading keeps its level
  // whatever it is called.
  const int named_level = identity >= 1 && identity <= 9 ? identity : heading_of_name(std_record, base_size);
  if (named_level > 0) style.heading_level = named_level;
  // Skips the fixed part, the name's count, its characters and a two-byte terminator. With a base
  // size of 10 and a 9-character name the exception starts at 10 + 2 + 18 + 2 = 32.
  const std::size_t upx_at = base_size + 2 + 2 * std::size_t(le16(std_record, base_size)) + 2;
  const std::size_t upx_size = le16(std_record, upx_at);
  // The exception's size covers a two-byte style index before the property list, so the list
  // starts 4 bytes in and is 2 shorter.
  if (upx_size >= 2) apply_sprms(sub(std_record, upx_at + 4, upx_size - 2), style.own);
  // An explicit outline level overrides the one from the name: 2 gives heading 3, and 9 gives 0.
  // That 0 is a set value, so the base style is not asked.
  if (style.own.outline_level >= 0) style.heading_level = style.own.outline_level < 9 ? style.own.outline_level + 1 : 0;
  return style;
}

// Style records follow the header one after another, each behind its two-byte size.
std::vector<ParagraphFormats::Style> read_styles(std::string_view sheet) {
  std::vector<ParagraphFormats::Style> styles;
  const std::size_t header_size = le16(sheet, 0);  // cbStshi
  const int count = std::min<int>(le16(sheet, 2), kMaxStyles);
  const std::size_t base_size = le16(sheet, 4);
  std::size_t at = 2 + header_size;
  for (int i = 0; i < count && at + 2 <= sheet.size(); ++i) {
    const std::size_t size = le16(sheet, at);
    // Empty and non-paragraph records are pushed as well, because a style's position in the vector
    // is its istd; skipping one would shift all later styles.
    styles.push_back(read_style(sub(sheet, at + 2, size), base_size));
    at += 2 + size;
  }
  return styles;
}

// The paragraph properties of one PAPX in a page, at twice its word offset.
BinaryParagraph read_papx(std::string_view page, std::size_t at) {
  BinaryParagraph paragraph;
  // Offset 0 means the run has no stored properties, so the paragraph keeps style 0 and no direct
  // settings.
  if (at == 0) return paragraph;
  std::size_t size = 2 * std::size_t(byte_at(page, at));
  // A nonzero first byte counts words including itself: 5 gives 2 * 5 - 1 = 9 bytes after it, two
  // for the style index and seven of modifiers. A zero first byte means the next one holds the
  // word count, without the - 1.
  if (size != 0) {
    size -= 1;
    at += 1;
  } else {
    size = 2 * std::size_t(byte_at(page, at + 1));
    at += 2;
  }
  const std::string_view properties = sub(page, at, size);
  if (properties.size() < 2) return paragraph;
  paragraph.style = le16(properties, 0);
  apply_sprms(properties.substr(2), paragraph);
  return paragraph;
}

// A page holds count + 1 four-byte offsets, then count 13-byte entries whose first byte locates
// the properties, and the count in its last byte.
void read_page(std::string_view page, std::vector<ParagraphFormats::Run>& runs) {
  const std::size_t count = byte_at(page, kPageSize - 1);  // crun
  // The arrays must end before the count byte, which allows at most 29 runs: 4 * 30 + 13 * 29 =
  // 497, while 30 runs would need 514.
  if (page.size() != kPageSize || 4 * (count + 1) + 13 * count > kPageSize - 1) return;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t papx_at = 2 * std::size_t(byte_at(page, 4 * (count + 1) + 13 * i));
    runs.push_back({le32(page, 4 * i), le32(page, 4 * (i + 1)), read_papx(page, papx_at)});
  }
}

// The bin table holds count + 1 four-byte offsets, then count four-byte page numbers, so its size
// is 4 + 8 * count. Only the page numbers are used, since each page carries its own run offsets.
std::vector<ParagraphFormats::Run> read_runs(std::string_view document, std::string_view bins) {
  std::vector<ParagraphFormats::Run> runs;
  const std::size_t count = bins.size() >= 4 ? (bins.size() - 4) / 8 : 0;
  // Only whole pages are counted, so a page number below this size can be cut from the stream
  // without running past it.
  std::vector<bool> page_read(document.size() / kPageSize);  // each page once, however often named
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t page_number = le32(bins, 4 * (count + 1) + 4 * i) & 0x3FFFFF;
    if (page_number >= page_read.size() || page_read[page_number]) continue;
    page_read[page_number] = true;
    read_page(document.substr(page_number * kPageSize, kPageSize), runs);
  }
  // paragraph_look searches by binary search on begin, and nothing guarantees that the bins name
  // the pages in order.
  std::ranges::sort(runs, {}, &ParagraphFormats::Run::begin);
  return runs;
}

// One list level (LVL) at `at`: its format, and the offset just past it.
std::pair<ListLevelFormat, std::size_t> read_level(std::string_view data, std::size_t at) {
  ListLevelFormat format;
  const std::uint8_t number_format = byte_at(data, at + 4);  // nfc: 23 bullets, 255 none
  format.ordered = number_format != 23 && number_format != 255;
  format.start = static_cast<std::int32_t>(le32(data, at));  // iStartAt
  // Two property lists, sized by bytes 24 and 25, lie between the fixed part and the number text.
  // With sizes 10 and 6 and a text of 3 characters, the next level starts 28 + 16 + 2 + 6 = 52
  // bytes on.
  std::size_t next = at + kLevelSize + byte_at(data, at + 24) + byte_at(data, at + 25);
  next += 2 + 2 * std::size_t(le16(data, next));  // the level's number text
  return {format, next};
}

// The level formats of each list by its lsid. The levels (LVL) follow the list records (LSTF)
// beyond the list table's own size, so `lists` runs to the end of the table stream.
std::unordered_map<std::uint32_t, std::vector<ListLevelFormat>> read_list_levels(std::string_view lists) {
  std::unordered_map<std::uint32_t, std::vector<ListLevelFormat>> levels;
  constexpr std::size_t kListSize = 28;  // LSTF
  // The stored count is capped by how many records the data could hold, which bounds the loop on a
  // damaged table.
  const std::size_t count = std::min<std::size_t>(le16(lists, 0), lists.size() / kListSize);
  std::size_t at = 2 + count * kListSize;
  for (std::size_t i = 0; i < count && at < lists.size(); ++i) {
    const std::size_t list_at = 2 + i * kListSize;
    const bool simple = (byte_at(lists, list_at + 26) & 0x01) != 0;
    std::vector<ListLevelFormat>& formats = levels[le32(lists, list_at)];
    // A simple list stores one level and the others nine. Levels have no index of their own, so a
    // wrong number here would misplace the levels of all later lists.
    for (int level = 0; level < (simple ? 1 : 9) && at < lists.size(); ++level) {
      const auto [format, next] = read_level(lists, at);
      formats.push_back(format);
      at = next;
    }
  }
  return levels;
}

// Applies the level overrides (LFOLVL) of each list override: a new start number, or a whole new
// level. They lie after the overrides (LFO), each group after its own 4-byte position.
void apply_level_overrides(std::string_view overrides, std::size_t count, ListFormats& formats) {
  std::size_t at = 4 + count * kOverrideSize;
  for (std::size_t i = 0; i < count && at < overrides.size(); ++i) {
    const std::size_t level_count = byte_at(overrides, 4 + i * kOverrideSize + 12);  // clfolvl
    // Taken even when the override has no levels, or the following groups would be read 4 bytes
    // too early.
    at += 4;
    for (std::size_t n = 0; n < level_count && at + 8 <= overrides.size(); ++n) {
      const auto start = static_cast<std::int32_t>(le32(overrides, at));
      const std::uint32_t flags = le32(overrides, at + 4);
      const int level = static_cast<int>(flags & 0x0F);
      at += 8;
      // Overrides are numbered from 1, as in the map's keys. Indexing also creates a default
      // format where the list itself gave none.
      ListLevelFormat& format = formats[{static_cast<int>(i + 1), level}];
      if ((flags & 0x20) != 0) {  // fFormatting: a whole level follows
        const auto [replaced, next] = read_level(overrides, at);
        format = replaced;
        at = next;
      }
      if ((flags & 0x10) != 0) format.start = start;  // fStartAt
    }
  }
}

// Joins the two tables: an override names its list by lsid, and its position gives the ilfo that
// paragraphs use. The lists' formats are copied in first, so that the level overrides change
// copies belonging to one ilfo and not the list shared by others.
ListFormats read_list_formats(std::string_view lists, std::string_view overrides) {
  const auto levels = read_list_levels(lists);
  ListFormats formats;
  constexpr std::size_t kMaxOverrides = 0x7FE;  // the highest ilfo that names a list
  const std::size_t count = std::min<std::size_t>({le32(overrides, 0), overrides.size() / kOverrideSize, kMaxOverrides});
  for (std::size_t i = 0; i < count; ++i) {
    const auto list = levels.find(le32(overrides, 4 + i * kOverrideSize));
    // An override naming an unknown list is skipped but keeps its number, so later ones still
    // match their ilfo.
    if (list == levels.end()) continue;
    for (std::size_t level = 0; level < list->second.size(); ++level) {
      formats[{static_cast<int>(i + 1), static_cast<int>(level)}] = list->second[level];
    }
  }
  apply_level_overrides(overrides, count, formats);
  return formats;
}

}  // namespace

ParagraphFormats read_paragraph_formats(std::string_view document, std::string_view table, const ParagraphTables& tables) {
  ParagraphFormats formats;
  formats.runs = read_runs(document, table_part(table, tables.paragraph_bins));
  formats.styles = read_styles(table_part(table, tables.style_sheet));
  // The lists part is cut with the whole table's size, not its own, since the level records lie
  // behind it.
  formats.lists = read_list_formats(sub(table, tables.lists.offset, table.size()), table_part(table, tables.list_overrides));
  return formats;
}

ParagraphLook paragraph_look(const ParagraphFormats& formats, std::uint32_t mark_offset) {
  BinaryParagraph paragraph;
  // Finds the first run that begins after the mark, so the one before it is the only candidate.
  // With runs 100-150 and 150-180, mark 150 belongs to the second, as end is exclusive. A mark in
  // a gap keeps the default paragraph, and style 0 then decides.
  const auto after = std::ranges::upper_bound(formats.runs, mark_offset, {}, &ParagraphFormats::Run::begin);
  if (after != formats.runs.begin() && mark_offset < std::prev(after)->end) paragraph = std::prev(after)->paragraph;
  // An index outside the sheet, or -1 for no base, gives nullptr, which ends the walk in
  // `inherited`.
  const auto style_at = [&](int istd) -> const ParagraphFormats::Style* {
    return istd >= 0 && static_cast<std::size_t>(istd) < formats.styles.size() ? &formats.styles[istd] : nullptr;
  };
  const auto from_styles = [&](auto own) {
    return inherited(style_at(paragraph.style), [&](const ParagraphFormats::Style& style) { return style_at(style.base); }, own);
  };
  // Turns -1 into "unset" so that the walk goes on to the base style; 0 counts as an answer and
  // stops it.
  const auto set = [](int value) { return value >= 0 ? std::optional<int>(value) : std::nullopt; };
  ParagraphLook look;
  // Only levels 0-8 on the paragraph settle the matter here; with 9 or none the styles are asked.
  look.heading_level = paragraph.outline_level >= 0 && paragraph.outline_level < 9
                           ? paragraph.outline_level + 1
                           : from_styles([](const ParagraphFormats::Style& style) { return style.heading_level; }).value_or(0);
  // A direct 0 takes the paragraph out of the list its style would put it in.
  const int list = paragraph.list >= 0 ? paragraph.list
                                       : from_styles([&](const ParagraphFormats::Style& style) { return set(style.own.list); }).value_or(0);
  // A heading wins over list membership, so a numbered heading is returned with list 0.
  if (look.heading_level > 0 || list <= 0) return look;
  look.list = list;
  look.list_level = paragraph.list_level >= 0
                        ? paragraph.list_level
                        : from_styles([&](const ParagraphFormats::Style& style) { return set(style.own.list_level); }).value_or(0);
  // Without an entry for this list and level, the look keeps the default ListLevelFormat.
  if (const auto format = formats.lists.find({look.list, look.list_level}); format != formats.lists.end()) look.format = format->second;
  return look;
}

}  // namespace brenlo::office
