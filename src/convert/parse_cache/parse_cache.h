// The parsed-document cache: converted texts of the formats that need a dedicated parser (PDF,
// Org, EPUB, MOBI, office), kept in <app data>/brenlo-parse as two files per source, named by the
// first 32 hex digits of the SHA-256 of the resolved source path: <key>.txt (the text, UTF-8)
// and <key>.meta.json (its DocumentMeta). Entries are replaced by later conversions of the same
// path and never deleted.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/app_error.h"

namespace brenlo {

// What the parse commands accept (the path guard's allow-list), 71 extensions.
inline constexpr std::array<std::string_view, 71> kParseDocumentExtensions = {
    "md",   "markdown", "mdown", "mkd",  "txt",  "km",   "org",  "pdf",  "epub", "mobi",    "doc",
    "docx", "docm",     "ppt",   "pps",  "pot",  "pptx", "pptm", "ppsx", "ppsm", "xls",     "xlsx",
    "xlsm", "xlsb",     "odt",   "ods",  "odp",  "rtf",  "png",  "jpg",  "jpeg", "gif",     "webp",
    "bmp",  "ico",      "tiff",  "tif",  "avif", "heic", "heif", "svg",  "mp4",  "webm",    "mov",
    "avi",  "mkv",      "flv",   "wmv",  "m4v",  "mp3",  "wav",  "ogg",  "flac", "aac",     "m4a",
    "wma",  "pages",    "numbers", "key", "csv", "json", "xml",  "html", "htm",  "yaml",    "yml",
    "log",  "ini",      "rst",   "tex",  "sql"};

// True for the formats kept in the cache: pdf, org, epub, mobi and the office extensions.
bool uses_dedicated_parser(std::string_view extension);

// <app data>/brenlo-parse, created with its missing ancestors. Internal errors:
// "获取应用数据目录失败：<reason>", "创建解析缓存目录失败：<reason>".
Result<std::filesystem::path> parse_cache_dir();

struct ParseCachePaths {
  std::string key;
  std::filesystem::path text_file;
  std::filesystem::path meta_file;
};

// The key and the two file names of a source's entry; invalid UTF-8 in the path counts as U+FFFD.
ParseCachePaths parse_cache_paths(const std::filesystem::path& cache_dir, std::string_view source_path);

struct SourceStamp {
  std::uint64_t modified_ms = 0;  // last write, whole ms since 1970 rounded down; 0 before 1970
  std::uint64_t size = 0;
};

// Error: "读取文件属性失败：<reason>" (internal).
Result<SourceStamp> source_stamp(const std::filesystem::path& source);

// The lower-case hex SHA-256 of the file's bytes, read in 64 KiB blocks.
// Error: "读取文件失败：<reason>" (internal).
Result<std::string> sha256_file_hex(const std::filesystem::path& file);

// The lower-case hex SHA-256 of a text.
std::string sha256_hex(std::string_view text);

}  // namespace brenlo
