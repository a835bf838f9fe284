#include <mobi.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "convert/ebook/ebook.h"
#include "convert/ebook/ebook_text.h"
#include "convert/ebook/mobi_language.h"
#include "convert/html/html_to_text.h"
#include "lib/text.h"

namespace brenlo {
namespace {

using MobiBook = std::unique_ptr<MOBIData, void (*)(MOBIData*)>;

std::string mobi_error_text(MOBI_RET rc) {
  switch (rc) {
    case MOBI_DATA_CORRUPT: return "数据损坏";
    case MOBI_FILE_NOT_FOUND: return "找不到文件";
    case MOBI_FILE_ENCRYPTED: return "内容已加密";
    case MOBI_FILE_UNSUPPORTED: return "不支持的文件类型";
    case MOBI_MALLOC_FAILED: return "内存不足";
    case MOBI_BUFFER_END: return "数据意外结束";
    default: return "libmobi 错误 " + std::to_string(static_cast<int>(rc));
  }
}

// The value of a libmobi metadata getter, which hands over a malloc'd string or null.
std::optional<std::string> take_string(char* value) {
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  std::free(value);
  return text;
}

// Code page 1252, bytes 0x80 to 0x9F; the other bytes are Latin-1. Unassigned bytes keep their
// C1 code point.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string from_cp1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const char32_t cp = byte >= 0x80 && byte < 0xA0 ? char32_t{kCp1252High[byte - 0x80]} : char32_t{byte};
    append_utf8(out, cp);
  }
  return out;
}

bool is_cp1252(const MOBIData* book) {
  return book->mh != nullptr && book->mh->text_encoding != nullptr && *book->mh->text_encoding == MOBI_CP1252;
}

// The book's text as UTF-8, read into a buffer of the declared length: a text longer than its
// header says is refused by libmobi rather than decoded further.
Result<std::string> book_text(const std::string& path, const MOBIData* book) {
  std::size_t length = book->rh->text_length;
  std::string raw(length + 1, '\0');
  const MOBI_RET rc = mobi_get_rawml(book, raw.data(), &length);
  if (rc != MOBI_SUCCESS) {
    const std::string reason = rc == MOBI_PARAM_ERR ? "正文比声明的长度更长" : mobi_error_text(rc);
    return fail(internal_error("解析 MOBI '" + path + "' 失败：" + reason));
  }
  raw.resize(length);
  return is_cp1252(book) ? from_cp1252(raw) : utf8_lossy(raw);
}

// libmobi sizes each record as the next record's offset less its own, in unsigned arithmetic, and
// allocates that much before reading: offsets out of order ask for gigabytes. The PalmDB record
// list (a big-endian count at byte 76, then 8 bytes per record starting with its offset) must
// therefore be in order and inside the file, so that no record is larger than the file.
// Files too short for the list are left to libmobi, which refuses them.
bool record_offsets_in_order(const std::string& path) {
  constexpr std::size_t kListStart = 78;
  constexpr std::size_t kEntryBytes = 8;
  std::error_code error;
  const std::uintmax_t file_size = std::filesystem::file_size(path, error);
  std::ifstream file(path, std::ios::binary);
  std::array<unsigned char, kListStart> header{};
  if (error || !file.read(reinterpret_cast<char*>(header.data()), header.size())) return true;
  const std::size_t count = std::size_t{header[76]} << 8 | header[77];
  std::vector<unsigned char> list(count * kEntryBytes);
  if (!file.read(reinterpret_cast<char*>(list.data()), static_cast<std::streamsize>(list.size()))) return true;
  std::uint64_t previous = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* entry = list.data() + i * kEntryBytes;
    const std::uint64_t offset = std::uint64_t{entry[0]} << 24 | entry[1] << 16 | entry[2] << 8 | entry[3];
    if (offset < previous || offset > file_size) return false;
    previous = offset;
  }
  return true;
}

}  // namespace

Result<ConvertedDocument> mobi_to_text(const SourceFile& source) {
  const std::string& path = source.path;
  if (auto checked = check_ebook_file(source); !checked) return std::unexpected(checked.error());
  MobiBook book(mobi_init(), mobi_free);
  if (!book) return fail(internal_error("解析 MOBI '" + path + "' 失败：" + mobi_error_text(MOBI_MALLOC_FAILED)));
  if (!record_offsets_in_order(source.read_path)) {
    return fail(internal_error("解析 MOBI '" + path + "' 失败：" + mobi_error_text(MOBI_DATA_CORRUPT)));
  }
  if (const MOBI_RET rc = mobi_load_filename(book.get(), source.read_path.c_str()); rc != MOBI_SUCCESS) {
    return fail(internal_error("解析 MOBI '" + path + "' 失败：" + mobi_error_text(rc)));
  }
  if (book->rh == nullptr) return fail(internal_error("解析 MOBI '" + path + "' 失败：缺少文件头"));
  if (mobi_is_encrypted(book.get())) return fail(invalid_argument("不支持带 DRM / 加密的 MOBI 文件"));
  if (book->rh->text_length > kMaxMobiTextBytes) {
    return fail(invalid_argument("MOBI 声明的正文超过 " + std::to_string(kMaxMobiTextBytes >> 20) + " MB"));
  }

  BookHeader header;
  header.title = non_blank(take_string(mobi_meta_get_title(book.get())).value_or(""))
                     .value_or(ebook_title_fallback(path));
  header.author = take_string(mobi_meta_get_author(book.get()));
  header.publisher = take_string(mobi_meta_get_publisher(book.get()));
  const bool declares_locale = book->mh != nullptr && book->mh->locale != nullptr;
  header.language = std::string(mobi_language_name(declares_locale ? *book->mh->locale : 0));
  header.format = "MOBI";

  auto text = book_text(path, book.get());
  if (!text) return std::unexpected(text.error());
  std::string content = std::move(*text);
  if (content.find('<') != std::string::npos) {
    auto rendered = html_to_text(content);
    if (!rendered) return std::unexpected(rendered.error());
    content = std::move(*rendered);
  }
  const std::string_view trimmed = trim_unicode(content);
  if (trimmed.empty()) return fail(internal_error("MOBI 中没有可提取的正文"));

  std::string output = ebook_header(header);
  if (auto appended = append_capped(output, "\n\n" + std::string(trimmed)); !appended) {
    return std::unexpected(appended.error());
  }
  return ConvertedDocument{std::move(output), std::string(kMobiParserId)};
}

}  // namespace brenlo
