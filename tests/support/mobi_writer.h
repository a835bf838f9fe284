// A small MOBI writer for tests: a PalmDB with record 0 (PalmDOC header, MOBI header, EXTH
// records, full name) and uncompressed text records of 4096 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brenlo::testing {

struct MobiBook {
  std::string full_name;  // the title in the MOBI header
  std::string text;       // the book's markup or text, in `encoding`
  std::optional<std::string> author;     // EXTH 100
  std::optional<std::string> publisher;  // EXTH 101
  std::uint32_t locale = 9;              // low byte: language id (9 English, 4 Chinese)
  std::uint32_t encoding = 65001;        // 65001 UTF-8, 1252 CP1252
  std::uint16_t encryption = 0;          // 2 for a DRM-protected book
  std::optional<std::uint32_t> declared_text_length;  // what the header claims, if not the truth
};

namespace mobi_writer_detail {
inline void put(std::string& out, std::uint32_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline void put_at(std::string& out, std::size_t offset, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out[offset + i] = static_cast<char>((value >> (8 * (width - 1 - i))) & 0xFF);
}
}  // namespace mobi_writer_detail

inline std::string build_mobi(const MobiBook& book) {
  using mobi_writer_detail::put;
  using mobi_writer_detail::put_at;
  constexpr std::size_t kRecordSize = 4096;
  constexpr std::uint32_t kMobiHeaderLength = 232;

  std::vector<std::string> text_records;
  for (std::size_t i = 0; i < book.text.size(); i += kRecordSize) text_records.push_back(book.text.substr(i, kRecordSize));

  std::string exth_records;
  std::uint32_t exth_count = 0;
  const auto add_exth = [&](std::uint32_t type, const std::string& value) {
    put(exth_records, type, 4);
    put(exth_records, static_cast<std::uint32_t>(8 + value.size()), 4);
    exth_records += value;
    ++exth_count;
  };
  if (book.author) add_exth(100, *book.author);
  if (book.publisher) add_exth(101, *book.publisher);
  std::string exth = "EXTH";
  put(exth, static_cast<std::uint32_t>(12 + exth_records.size()), 4);
  put(exth, exth_count, 4);
  exth += exth_records;
  while (exth.size() % 4 != 0) exth += '\0';

  std::string record0;
  put(record0, 1, 2);  // no compression
  put(record0, 0, 2);
  put(record0, book.declared_text_length.value_or(static_cast<std::uint32_t>(book.text.size())), 4);
  put(record0, static_cast<std::uint32_t>(text_records.size()), 2);
  put(record0, kRecordSize, 2);
  put(record0, book.encryption, 2);
  put(record0, 0, 2);
  const std::size_t mobi_start = record0.size();
  record0 += "MOBI";
  record0.resize(mobi_start + kMobiHeaderLength, '\0');
  put_at(record0, mobi_start + 4, kMobiHeaderLength, 4);
  put_at(record0, mobi_start + 8, 2, 4);  // a book
  put_at(record0, mobi_start + 12, book.encoding, 4);
  put_at(record0, mobi_start + 16, 0x12345678, 4);
  put_at(record0, mobi_start + 20, 6, 4);  // format version
  for (std::size_t offset = 24; offset < 64; offset += 4) put_at(record0, mobi_start + offset, 0xFFFFFFFF, 4);
  put_at(record0, mobi_start + 64, static_cast<std::uint32_t>(text_records.size() + 1), 4);  // first non-text
  put_at(record0, mobi_start + 76, book.locale, 4);
  put_at(record0, mobi_start + 88, 6, 4);            // minimum reader version
  put_at(record0, mobi_start + 92, 0xFFFFFFFF, 4);   // no images
  put_at(record0, mobi_start + 112, 0x40, 4);        // an EXTH block follows
  put_at(record0, mobi_start + 148, 0xFFFFFFFF, 4);  // unknown, set as readers expect
  put_at(record0, mobi_start + 152, book.encryption ? 0 : 0xFFFFFFFF, 4);  // DRM offset
  put_at(record0, mobi_start + 176, 1, 2);           // first text record
  put_at(record0, mobi_start + 178, static_cast<std::uint32_t>(text_records.size()), 2);
  for (const std::size_t offset : {184u, 192u, 208u}) put_at(record0, mobi_start + offset, 0xFFFFFFFF, 4);
  put_at(record0, mobi_start + 228, 0xFFFFFFFF, 4);  // no NCX
  record0 += exth;
  put_at(record0, mobi_start + 68, static_cast<std::uint32_t>(record0.size()), 4);  // full name offset
  put_at(record0, mobi_start + 72, static_cast<std::uint32_t>(book.full_name.size()), 4);
  record0 += book.full_name;
  record0.append(2 + (4 - record0.size() % 4) % 4, '\0');

  std::vector<std::string> records = {record0};
  records.insert(records.end(), text_records.begin(), text_records.end());
  records.push_back(std::string("\xE9\x8E\x0D\x0A", 4));  // end of file

  std::string pdb;
  std::string name = "test-book";
  name.resize(32, '\0');
  pdb += name;
  put(pdb, 0, 2);
  put(pdb, 0, 2);
  for (int i = 0; i < 6; ++i) put(pdb, 0, 4);
  pdb += "BOOKMOBI";
  put(pdb, static_cast<std::uint32_t>(records.size() * 2 - 1), 4);
  put(pdb, 0, 4);
  put(pdb, static_cast<std::uint32_t>(records.size()), 2);
  std::size_t offset = pdb.size() + records.size() * 8 + 2;
  for (std::size_t i = 0; i < records.size(); ++i) {
    put(pdb, static_cast<std::uint32_t>(offset), 4);
    put(pdb, static_cast<std::uint32_t>(i * 2), 4);
    offset += records[i].size();
  }
  put(pdb, 0, 2);
  for (const std::string& record : records) pdb += record;
  return pdb;
}

}  // namespace brenlo::testing
