// Word 97-2003 (.doc): the FIB at the start of the WordDocument stream gives the encryption flag,
// which table stream holds the piece table (CLX) and the main text's length; the pieces map
// character positions to 8-bit (code page 1252) or UTF-16 runs of the WordDocument stream.
// Paragraph marks end paragraphs, styled as headings or list items by the formatting their mark
// carries; a cell mark ends a cell and a lone one ends a table row; field instructions are
// dropped and their results kept.
#include <optional>
#include <string_view>
#include <vector>

#include "convert/office/list_numbering.h"
#include "convert/office/little_endian.h"
#include "convert/office/markdown_builder.h"
#include "convert/office/office_formats.h"
#include "convert/office/ole_container.h"
#include "convert/office/word_binary_paragraphs.h"
#include "lib/text.h"

namespace brenlo::office {
namespace {

// Code page 1252's characters 0x80-0x9F differ from Latin-1.
char32_t cp1252(std::uint8_t byte) {
  static constexpr char16_t kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                         0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                         0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

struct Fib {
  bool encrypted = false;
  bool table1 = false;
  std::uint32_t text_length = 0;  // ccpText
  TableRange clx;
  ParagraphTables paragraphs;
};

// The FIB's offset/size pairs (FibRgFcLcb97) by index.
enum FcLcb : std::size_t { kStyleSheet = 1, kParagraphBins = 13, kPieceTable = 33, kLists = 73, kListOverrides = 74 };

OfficeResult<Fib> read_fib(std::string_view stream) {
  if (stream.size() < 64 || le16(stream, 0) != 0xA5EC) return other_failure("WordDocument 流的文件信息块无效");
  Fib fib;
  const std::uint16_t flags = le16(stream, 0x0A);
  fib.encrypted = (flags & 0x0100) != 0;
  fib.table1 = (flags & 0x0200) != 0;
  std::size_t at = 32;
  const std::size_t shorts = le16(stream, at);
  at += 2 + shorts * 2;
  const std::size_t longs = le16(stream, at);
  fib.text_length = le32(stream, at + 2 + 3 * 4);
  at += 2 + longs * 4;
  const std::size_t pairs = le16(stream, at);
  at += 2;
  if (pairs <= kPieceTable || at + (kPieceTable + 1) * 8 > stream.size()) return other_failure("文件信息块缺少片段表位置");
  const auto range = [&](FcLcb index) {
    return index < pairs ? TableRange{le32(stream, at + index * 8), le32(stream, at + index * 8 + 4)} : TableRange{};
  };
  fib.clx = range(kPieceTable);
  fib.paragraphs = {range(kStyleSheet), range(kParagraphBins), range(kLists), range(kListOverrides)};
  return fib;
}

struct DocumentText {
  std::u32string characters;
  std::vector<std::uint32_t> mark_offsets;  // where each paragraph mark lies in the WordDocument stream
};

// The main document's characters as UTF-32, read piece by piece.
OfficeResult<DocumentText> read_text(std::string_view document, std::string_view table, const Fib& fib) {
  if (fib.text_length > kLimits.max_output_size) {
    return limit_exceeded("max_output_size", "正文 " + over_limit_detail(fib.text_length, kLimits.max_output_size) + " 字符");
  }
  if (std::uint64_t(fib.clx.offset) + fib.clx.size > table.size()) return other_failure("片段表超出表格流");
  std::string_view clx = table.substr(fib.clx.offset, fib.clx.size);
  while (!clx.empty() && clx[0] == 0x01) clx.remove_prefix(std::min<std::size_t>(clx.size(), 3 + le16(clx, 1)));
  if (clx.size() < 5 || clx[0] != 0x02) return other_failure("片段表无效");
  const std::string_view plc = clx.substr(5, le32(clx, 1));
  const std::size_t pieces = plc.size() >= 4 ? (plc.size() - 4) / 12 : 0;
  DocumentText text;
  for (std::size_t i = 0; i < pieces && text.characters.size() < fib.text_length; ++i) {
    const std::uint32_t start = le32(plc, i * 4);
    const std::uint32_t end = std::min(le32(plc, (i + 1) * 4), fib.text_length);
    const std::uint32_t fc = le32(plc, (pieces + 1) * 4 + i * 8 + 2);
    const bool compressed = (fc & 0x40000000u) != 0;
    const std::size_t offset = compressed ? (fc & 0x3FFFFFFFu) / 2 : fc;
    for (std::uint32_t cp = start; cp < end; ++cp) {
      const std::size_t at = offset + (cp - start) * (compressed ? 1 : 2);
      if (at + (compressed ? 1 : 2) > document.size()) return other_failure("片段超出 WordDocument 流");
      const char32_t c = compressed ? cp1252(static_cast<std::uint8_t>(document[at])) : static_cast<char32_t>(le16(document, at));
      text.characters += c;
      if (c == 0x0D) text.mark_offsets.push_back(static_cast<std::uint32_t>(at));
    }
  }
  return text;
}

// Hands paragraphs to the builder as headings, list items or plain paragraphs.
class StyledParagraphs {
 public:
  StyledParagraphs(const ParagraphFormats& formats, MarkdownBuilder& builder) : formats_(formats), builder_(builder) {}

  void add(std::string_view text, std::optional<std::uint32_t> mark_offset) {
    ParagraphStyle style;
    if (mark_offset) {
      const ParagraphLook look = paragraph_look(formats_, *mark_offset);
      style.heading_level = look.heading_level;
      if (look.list > 0) {
        style.list_level = look.list_level;
        style.marker = numbers_.marker(std::to_string(look.list), look.list_level, look.format);
      }
    }
    if (trim_unicode(text).empty()) return;
    if (style.list_level < 0) numbers_.restart();
    builder_.paragraph(text, style);
  }

 private:
  const ParagraphFormats& formats_;
  MarkdownBuilder& builder_;
  ListNumbering numbers_;
};

// Turns the character stream into paragraphs and table rows.
void add_text(const DocumentText& text, const ParagraphFormats& formats, MarkdownBuilder& builder) {
  StyledParagraphs paragraphs(formats, builder);
  std::size_t marks_seen = 0;
  std::string paragraph;
  std::vector<std::string> row;
  std::vector<std::vector<std::string>> rows;
  bool in_instruction = false;
  bool after_cell = false;
  const auto flush_rows = [&] {
    builder.raw_block(markdown_table(rows));
    rows.clear();
  };
  for (const char32_t c : text.characters) {
    // Every mark is counted, a field instruction's too, to keep marks and offsets in step.
    const auto mark_offset = c == 0x0D ? std::optional(text.mark_offsets[marks_seen++]) : std::nullopt;
    if (c == 0x13 || c == 0x14 || c == 0x15) {  // field begin, separator (result follows), end
      in_instruction = c == 0x13;
      continue;
    }
    if (in_instruction) continue;
    if (c == 0x07) {
      if (after_cell) {  // the row's own mark
        rows.push_back(std::move(row));
        row.clear();
        after_cell = false;
      } else {
        row.push_back(std::move(paragraph));
        paragraph.clear();
        after_cell = true;
      }
      continue;
    }
    after_cell = false;
    if (c == 0x0D) {
      if (!row.empty()) {  // a further paragraph inside a cell of this row
        paragraph += ' ';
        continue;
      }
      if (!rows.empty()) flush_rows();
      paragraphs.add(paragraph, mark_offset);
      paragraph.clear();
    } else if (c == 0x0B) {
      paragraph += '\n';
    } else if (c == 0x09) {
      paragraph += '\t';
    } else if (c == 0x0C) {
      paragraphs.add(paragraph, std::nullopt);
      paragraph.clear();
    } else if (c == 0x1E) {
      paragraph += '-';
    } else if (c >= 0x20 && c != 0x1F) {
      append_utf8(paragraph, c);
    }
  }
  if (!rows.empty()) flush_rows();
  paragraphs.add(paragraph, std::nullopt);
}

}  // namespace

OfficeResult<std::string> word_binary_to_markdown(const OleDocument& document) {
  auto stream = read_ole_stream(document, "WordDocument");
  if (!stream) return std::unexpected(stream.error());
  if (!*stream) return other_failure("缺少 WordDocument 流");
  auto fib = read_fib(**stream);
  if (!fib) return std::unexpected(fib.error());
  if (fib->encrypted) return encrypted();
  auto table = read_ole_stream(document, fib->table1 ? "1Table" : "0Table");
  if (!table) return std::unexpected(table.error());
  if (!*table) return other_failure("缺少表格流");
  auto text = read_text(**stream, **table, *fib);
  if (!text) return std::unexpected(text.error());
  const ParagraphFormats formats = read_paragraph_formats(**stream, **table, fib->paragraphs);
  MarkdownBuilder builder;
  add_text(*text, formats, builder);
  return builder.finish();
}

}  // namespace brenlo::office
