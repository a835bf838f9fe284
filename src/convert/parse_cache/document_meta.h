// DocumentMeta: the record kept beside each cached conversion, saying from which source (path,
// stamps, digest), by which parser and in which language the cached text was made. Stored as
// two-space pretty JSON with the keys in this order; all eight keys are required and a key given
// twice makes the file unreadable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/app_error.h"
#include "lib/json.h"

namespace brenlo {

inline constexpr std::uint32_t kDocumentMetaVersion = 1;

struct DocumentMeta {
  std::uint32_t version = kDocumentMetaVersion;  // any other value makes the record useless
  std::string source_path;                        // "sourcePath": the resolved source path
  std::uint64_t source_modified_ms = 0;           // last write, ms since 1970 (0 before)
  std::uint64_t source_size = 0;
  std::string source_sha256;  // 64 lower-case hex digits of the source's bytes
  std::string parser;         // the parser id of the conversion
  std::string locale;         // "zh-CN" or "en-US"
  std::uint64_t parsed_at_ms = 0;

  bool operator==(const DocumentMeta&) const = default;
};

Json document_meta_to_json(const DocumentMeta& meta);

// Nullopt for text that is not such a record (malformed, a key missing, duplicated or ill-typed).
std::optional<DocumentMeta> document_meta_from_text(std::string_view text);

// The record in `file`; nullopt when it is missing, unreadable or not a record.
std::optional<DocumentMeta> read_document_meta(const std::filesystem::path& file);

// Replaces `file` atomically. Error: "写入缓存元数据失败：<reason>" (internal).
Result<void> write_document_meta(const std::filesystem::path& file, const DocumentMeta& meta);

}  // namespace brenlo
