// Word 97-2003 fixtures: the streams of a compound file (WordDocument and its table stream),
// built byte by byte from the document's text pieces and, for the styled sample, its style
// sheet, paragraph property pages and list tables.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brenlo::testing {

// Writes `value` little-endian at `at`, growing `out` as needed.
inline void put_le(std::string& out, std::size_t at, std::uint64_t value, int width) {
  if (out.size() < at + width) out.resize(at + width, '\0');
  for (int i = 0; i < width; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string le_bytes(std::uint64_t value, int width) {
  std::string out;
  put_le(out, 0, value, width);
  return out;
}

// One piece of the main text: 8-bit (code page 1252) or UTF-16.
struct DocPiece {
  std::string latin;
  std::u16string wide;
  bool is_wide() const { return latin.empty(); }
  std::size_t length() const { return is_wide() ? wide.size() : latin.size(); }
};

// Where each text piece landed in the WordDocument stream.
struct DocLayout {
  std::string document;
  std::string table;
  std::vector<std::size_t> piece_offsets;
};

constexpr std::size_t kDocTextAt = 1024;

// A WordDocument stream with the pieces' text from kDocTextAt, one after another, and the piece
// table first in the table stream ("1Table"); add_doc_table appends further tables.
inline DocLayout doc_layout(const std::vector<DocPiece>& pieces, bool encrypted = false) {
  DocLayout layout;
  std::string& document = layout.document;
  std::size_t text_length = 0;
  for (const DocPiece& piece : pieces) text_length += piece.length();
  put_le(document, 0, 0xA5EC, 2);
  put_le(document, 2, 0x00C1, 2);
  put_le(document, 0x0A, encrypted ? 0x0300 : 0x0200, 2);
  put_le(document, 32, 14, 2);  // 14 shorts
  put_le(document, 62, 22, 2);  // 22 longs; ccpText is the fourth
  put_le(document, 64 + 3 * 4, text_length, 4);
  put_le(document, 152, 93, 2);  // 93 offset/size pairs
  document.resize(kDocTextAt, '\0');
  std::string positions;
  std::string descriptors;
  std::size_t cp = 0;
  for (const DocPiece& piece : pieces) {
    layout.piece_offsets.push_back(document.size());
    const bool wide = piece.is_wide();
    put_le(positions, positions.size(), cp, 4);
    put_le(descriptors, descriptors.size(), 0, 2);
    put_le(descriptors, descriptors.size(), wide ? document.size() : (document.size() * 2) | 0x40000000u, 4);
    put_le(descriptors, descriptors.size(), 0, 2);
    if (wide) {
      for (const char16_t c : piece.wide) put_le(document, document.size(), c, 2);
    } else {
      document += piece.latin;
    }
    cp += piece.length();
  }
  put_le(positions, positions.size(), cp, 4);
  layout.table = "\x02" + le_bytes(positions.size() + descriptors.size(), 4) + positions + descriptors;
  put_le(document, 154 + 33 * 8 + 4, layout.table.size(), 4);  // the CLX at offset 0
  return layout;
}

// Appends `bytes` to the table stream and points FIB pair `index` at them.
inline void add_doc_table(DocLayout& layout, int index, const std::string& bytes) {
  put_le(layout.document, 154 + index * 8, layout.table.size(), 4);
  put_le(layout.document, 154 + index * 8 + 4, bytes.size(), 4);
  layout.table += bytes;
}

// A Word 97-2003 document: an 8-bit piece with a field, a table and a paragraph, then a UTF-16
// piece with CJK text. `encrypted` sets the FIB's encryption flag.
inline std::vector<std::pair<std::string, std::string>> sample_doc_streams(bool encrypted = false) {
  const DocLayout layout = doc_layout({{"Annual Report\rPlain text with a field \x13 HYPERLINK \"x\" \x14link\x15.\r"
                                        "Name\x07Value\x07\x07" "A\x07" "1\x07\x07" "After\r", {}},
                                       {{}, u"中文段落\r"}},
                                      encrypted);
  return {{"WordDocument", layout.document}, {"1Table", layout.table}};
}

// A paragraph of the styled sample: its text (ending in a paragraph mark) and its PAPX, the style
// index (istd) followed by property modifiers.
struct StyledParagraph {
  std::string latin;
  std::u16string wide;
  int style = 0;
  std::string sprms;
};

inline std::string sprm_list(int list_override, int level) {
  return le_bytes(0x460B, 2) + le_bytes(list_override, 2) + le_bytes(0x260A, 2) + le_bytes(level, 1);
}

// A style sheet: Normal (istd 0), the built-in "heading 1" (istd 1), a user style "Heading 2,h2"
// that is a heading by its name (istd 2), a list style whose properties put it in list 1 (istd 3),
// and a character style with a heading's name that is no paragraph style (istd 4).
inline std::string sample_style_sheet() {
  const auto style = [](int identity, int kind, const std::u16string& name, const std::string& sprms) {
    std::string record = le_bytes(identity, 2) + le_bytes(kind, 2) + le_bytes(0, 6);
    record += le_bytes(name.size(), 2);
    for (const char16_t c : name) record += le_bytes(c, 2);
    record += le_bytes(0, 2);
    std::string upx = le_bytes(0, 2) + sprms;  // a paragraph style's first UPX: istd and grpprl
    record += le_bytes(upx.size(), 2) + upx;
    if (record.size() % 2) record += '\0';
    return le_bytes(record.size(), 2) + record;
  };
  std::string sheet = le_bytes(18, 2) + le_bytes(5, 2) + le_bytes(10, 2) + std::string(14, '\0');
  sheet += style(0, 1, u"Normal", "");
  sheet += style(1, 1, u"heading 1", "");
  sheet += style(0xFFE, 1, u"Heading 2,h2", "");
  sheet += style(0xFFE, 1, u"List Bullet", sprm_list(1, 0));
  sheet += style(0xFFE, 2, u"heading 3", "");
  return sheet;
}

// List tables: list 1 (lsid 100) bulleted at every level, list 2 (lsid 200) numbered; every level
// starts at 1.
inline std::string sample_lists() {
  std::string lists = le_bytes(2, 2);
  for (const int id : {100, 200}) lists += le_bytes(id, 4) + std::string(24, '\0');
  for (const int format : {23, 0}) {
    for (int level = 0; level < 9; ++level) lists += le_bytes(1, 4) + le_bytes(format, 1) + std::string(23, '\0') + le_bytes(1, 2) + le_bytes('*', 2);
  }
  return lists;
}

inline std::string sample_list_overrides() {
  std::string overrides = le_bytes(2, 4);
  for (const int id : {100, 200}) overrides += le_bytes(id, 4) + std::string(12, '\0');
  return overrides;
}

// A document of styled paragraphs, the 8-bit ones listed before the UTF-16 ones, with one page of
// paragraph properties (FKP) giving each paragraph its style and list properties.
inline std::vector<std::pair<std::string, std::string>> styled_doc_streams(const std::vector<StyledParagraph>& paragraphs) {
  DocPiece latin;
  DocPiece wide;
  for (const StyledParagraph& paragraph : paragraphs) {
    latin.latin += paragraph.latin;
    wide.wide += paragraph.wide;
  }
  DocLayout layout = doc_layout({latin, wide});
  constexpr std::size_t kPage = 8;
  std::string page(512, '\0');
  const std::size_t count = paragraphs.size();
  std::size_t papx_at = 4 * (count + 1) + 13 * count;
  std::size_t latin_at = layout.piece_offsets[0];
  std::size_t wide_at = layout.piece_offsets[1];
  for (std::size_t i = 0; i < count; ++i) {
    const StyledParagraph& paragraph = paragraphs[i];
    std::size_t& at = paragraph.wide.empty() ? latin_at : wide_at;
    if (i == 0) put_le(page, 0, at, 4);  // the wide piece follows the 8-bit one: the runs stay contiguous
    at += paragraph.wide.empty() ? paragraph.latin.size() : 2 * paragraph.wide.size();
    put_le(page, 4 * (i + 1), at, 4);
    papx_at += papx_at % 2;
    page[4 * (count + 1) + 13 * i] = static_cast<char>(papx_at / 2);
    const std::string properties = le_bytes(paragraph.style, 2) + paragraph.sprms;
    // Odd sizes take the one-byte count form (2 * cb - 1 bytes), even ones the two-byte form.
    const std::string papx = properties.size() % 2 ? le_bytes((properties.size() + 1) / 2, 1) + properties
                                                   : le_bytes(0, 1) + le_bytes(properties.size() / 2, 1) + properties;
    page.replace(papx_at, papx.size(), papx);
    papx_at += papx.size();
  }
  page[511] = static_cast<char>(count);
  layout.document.resize(kPage * 512, '\0');
  layout.document += page;
  add_doc_table(layout, 1, sample_style_sheet());
  add_doc_table(layout, 13, le_bytes(0, 4) + le_bytes(layout.document.size(), 4) + le_bytes(kPage, 4));
  add_doc_table(layout, 73, sample_lists());
  add_doc_table(layout, 74, sample_list_overrides());
  return {{"WordDocument", layout.document}, {"1Table", layout.table}};
}

}  // namespace brenlo::testing
