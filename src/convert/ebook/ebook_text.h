// What the EPUB and MOBI conversions share: the limits, the checks on the book file, the book
// header, and the capped output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/source_file.h"
#include "lib/app_error.h"

namespace brenlo {

inline constexpr std::uint64_t kMaxEbookFileBytes = 100ULL << 20;  // a file of exactly this size passes
inline constexpr std::uint64_t kMaxEpubEntries = 10000;             // archive entries; chapters read
inline constexpr std::uint64_t kMaxEpubTextEntryBytes = 16ULL << 20;
inline constexpr std::uint64_t kMaxEpubTotalBytes = 512ULL << 20;
inline constexpr std::uint64_t kMaxEpubRatio = 200;                  // for entries over 1 MiB
inline constexpr std::uint64_t kEpubRatioMinimumBytes = 1ULL << 20;
inline constexpr std::uint64_t kMaxMobiTextBytes = 32ULL << 20;
inline constexpr std::uint64_t kMaxExtractedTextBytes = 32ULL << 20;

// The checks before a book is opened: metadata readable (internal error "无法访问电子书 ..."),
// a regular file and not a link (invalid argument "电子书路径不是文件：..."; a file read through a
// descriptor was opened without following a link), at most 100 MiB
// (invalid argument "电子书超过 100 MB 的解析上限").
Result<void> check_ebook_file(const SourceFile& source);

struct BookHeader {
  std::string title;
  std::optional<std::string> author;
  std::optional<std::string> language;
  std::optional<std::string> publisher;
  std::string_view format;  // "EPUB" or "MOBI"
};

// "# <title>\n\n## Book metadata\n\n- Format: ...\n", the author, language and publisher lines
// when present, then "\n## Contents". Values go through normalize_inline_text (title 500,
// author 1000, language 100, publisher 1000 characters); a value empty after that loses its line.
std::string ebook_header(const BookHeader& header);

// The file stem of the path when it has a file name that is valid UTF-8, else "Untitled ebook".
std::string ebook_title_fallback(const std::string& path);

// The first `max_chars` characters, control characters (U+0000-U+001F, U+007F-U+009F) turned into
// spaces, white space runs collapsed to one space, both ends trimmed.
std::string normalize_inline_text(std::string_view text, std::size_t max_chars);

// Appends `piece` when the output stays within 32 MiB; otherwise fails with the internal error
// "提取文本超过 32 MB 上限" and leaves the output as it was.
Result<void> append_capped(std::string& output, std::string_view piece);

// Trims Unicode white space; nullopt when nothing is left.
std::optional<std::string> non_blank(std::string_view text);

}  // namespace brenlo
