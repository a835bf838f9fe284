/*
 * Converts the cache record between its struct and its JSON text, and reads and writes it as a
 * file. Reading folds every failure into nullopt, so a caller can treat a damaged record like an
 * absent one, while writing reports its error.
 */
#include "convert/parse_cache/document_meta.h"

#include "config/json_fields.h"
#include "platform/atomic_file.h"

namespace brenlo {
namespace {

// A record file is a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t kMaxRecordBytes = 1 << 20;

}  // namespace

// document_meta_from_text requires each of these keys, so a key added, renamed or retyped must
// change in both functions.
Json document_meta_to_json(const DocumentMeta& meta) {
  Json record = Json::object();
  record["version"] = meta.version;
  record["sourcePath"] = meta.source_path;
  record["sourceModifiedMs"] = meta.source_modified_ms;
  record["sourceSize"] = meta.source_size;
  record["sourceSha256"] = meta.source_sha256;
  record["parser"] = meta.parser;
  record["locale"] = meta.locale;
  record["parsedAtMs"] = meta.parsed_at_ms;
  return record;
}

std::optional<DocumentMeta> document_meta_from_text(std::string_view text) {
  const std::optional<Json> record = parse_json_refusing_repeated_keys(text);
  if (!record) return std::nullopt;
  DocumentMeta meta;
  JsonFields fields(*record, "struct DocumentMeta");
  fields.required("version", read_json_u32, meta.version);
  fields.required("sourcePath", read_json_string, meta.source_path);
  fields.required("sourceModifiedMs", read_json_u64, meta.source_modified_ms);
  fields.required("sourceSize", read_json_u64, meta.source_size);
  fields.required("sourceSha256", read_json_string, meta.source_sha256);
  fields.required("parser", read_json_string, meta.parser);
  fields.required("locale", read_json_string, meta.locale);
  fields.required("parsedAtMs", read_json_u64, meta.parsed_at_ms);
  // One check covers all the reads above, and a partly filled meta is never returned. The version
  // is only parsed here; comparing it with kDocumentMetaVersion is left to the caller.
  if (fields.error()) return std::nullopt;
  return meta;
}

std::optional<DocumentMeta> read_document_meta(const std::filesystem::path& file) {
  std::string text;
  // read_file returns a true value on failure, hence the test without a negation.
  if (read_file(file, text, kMaxRecordBytes)) return std::nullopt;
  return document_meta_from_text(text);
}

Result<void> write_document_meta(const std::filesystem::path& file, const DocumentMeta& meta) {
  if (const std::error_code error = write_file_atomically(file, dump_pretty(document_meta_to_json(meta)))) {
    return fail(internal_error("写入缓存元数据失败：" + error.message()));
  }
  return {};
}

}  // namespace brenlo
