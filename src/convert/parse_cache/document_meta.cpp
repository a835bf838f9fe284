#include "convert/parse_cache/document_meta.h"

#include <limits>
#include <set>

#include "platform/atomic_file.h"

namespace brenlo {
namespace {

// A record file is a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t kMaxRecordBytes = 1 << 20;

// Parses JSON text, refusing an object that names a key twice (the library would keep the last).
std::optional<Json> parse_without_duplicate_keys(std::string_view text) {
  bool duplicate = false;
  std::vector<std::set<std::string>> open_objects;
  const Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) open_objects.emplace_back();
    if (event == Json::parse_event_t::object_end) open_objects.pop_back();
    if (event == Json::parse_event_t::key && !open_objects.back().insert(parsed.get<std::string>()).second) {
      duplicate = true;
    }
    return true;
  };
  try {
    Json value = Json::parse(text, watch);
    if (duplicate) return std::nullopt;
    return value;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

bool read_string(const Json& record, const char* key, std::string& out) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_string()) return false;
  out = found->get<std::string>();
  return true;
}

bool read_unsigned(const Json& record, const char* key, std::uint64_t& out) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_number_unsigned()) return false;
  out = found->get<std::uint64_t>();
  return true;
}

}  // namespace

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
  const std::optional<Json> record = parse_without_duplicate_keys(text);
  if (!record || !record->is_object()) return std::nullopt;
  DocumentMeta meta;
  std::uint64_t version = 0;
  const bool complete =
      read_unsigned(*record, "version", version) && read_string(*record, "sourcePath", meta.source_path) &&
      read_unsigned(*record, "sourceModifiedMs", meta.source_modified_ms) &&
      read_unsigned(*record, "sourceSize", meta.source_size) &&
      read_string(*record, "sourceSha256", meta.source_sha256) && read_string(*record, "parser", meta.parser) &&
      read_string(*record, "locale", meta.locale) && read_unsigned(*record, "parsedAtMs", meta.parsed_at_ms);
  if (!complete || version > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  meta.version = static_cast<std::uint32_t>(version);
  return meta;
}

std::optional<DocumentMeta> read_document_meta(const std::filesystem::path& file) {
  std::string text;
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
