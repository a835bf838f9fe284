#include "convert/parse_cache/parse_document.h"

#include "convert/convert.h"
#include "convert/parse_cache/key_lock.h"
#include "convert/parse_cache/parse_cache.h"
#include "convert/read_text.h"
#include "lib/path_text.h"
#include "lib/timestamp.h"
#include "lib/ui_language.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"

namespace brenlo {
namespace {

// Cached texts are written by us and read back whole; the cap only guards against a foreign file.
constexpr std::uintmax_t kMaxCachedTextBytes = std::uintmax_t(4) << 30;

struct Request {
  SourceFile source;  // named by the resolved path as text
  std::string extension;
  bool english = false;
  ParseCachePaths paths;
};

std::string_view locale_name(bool english) { return english ? "en-US" : "zh-CN"; }

// The record in the cache when it may serve this request; the stamps and digest are checked after.
std::optional<DocumentMeta> usable_record(const Request& request) {
  std::optional<DocumentMeta> meta = read_document_meta(request.paths.meta_file);
  if (!meta || meta->version != kDocumentMetaVersion) return std::nullopt;
  if (is_office_extension(request.extension) && meta->parser != kOfficeParserId) return std::nullopt;
  const bool record_english = parse_ui_language(meta->locale) == UiLanguage::English;
  if (record_english != request.english) return std::nullopt;
  if (!names_regular_file(request.paths.text_file)) return std::nullopt;
  return meta;
}

// A source touched without a change of content: the cached text stays, the record gets the new
// stamps. Nullopt for a miss (other bytes, or a text that cannot be read).
std::optional<Result<ParsedDocument>> refresh_stamps(const Request& request, DocumentMeta meta) {
  const auto digest = sha256_file_hex(request.source.read_path);
  if (!digest || *digest != meta.source_sha256) return std::nullopt;
  auto text = read_utf8_file(request.paths.text_file, kMaxCachedTextBytes);
  if (!text) return std::nullopt;
  const auto stamp = source_stamp(request.source.read_path);
  if (!stamp) return fail(stamp.error());
  meta.source_modified_ms = stamp->modified_ms;
  meta.source_size = stamp->size;
  meta.parsed_at_ms = now_unix_millis();
  if (auto written = write_document_meta(request.paths.meta_file, meta); !written) {
    return fail(written.error());
  }
  return ParsedDocument{std::move(*text), true, std::move(meta)};
}

// Nullopt for a miss; otherwise the answer from the cache, or the error that ends the request.
std::optional<Result<ParsedDocument>> look_up(const Request& request) {
  std::optional<DocumentMeta> meta = usable_record(request);
  if (!meta) return std::nullopt;
  const auto stamp = source_stamp(request.source.read_path);
  if (!stamp) return std::nullopt;
  if (stamp->modified_ms != meta->source_modified_ms || stamp->size != meta->source_size) {
    return refresh_stamps(request, std::move(*meta));
  }
  auto text = read_utf8_file(request.paths.text_file, kMaxCachedTextBytes);
  if (!text) return fail(internal_error("读取解析缓存失败：" + text.error().message));
  return ParsedDocument{std::move(*text), true, std::move(meta)};
}

Result<DocumentMeta> store(const Request& request, const std::string& text, const std::string& parser) {
  std::error_code error;
  std::filesystem::create_directories(request.paths.text_file.parent_path(), error);
  if (error) return fail(internal_error("创建缓存目录失败：" + error.message()));
  const auto stamp = source_stamp(request.source.read_path);
  if (!stamp) return fail(stamp.error());
  const auto digest = sha256_file_hex(request.source.read_path);
  if (!digest) return fail(digest.error());
  if ((error = write_file_atomically(request.paths.text_file, text))) {
    return fail(internal_error("写入解析缓存失败：" + error.message()));
  }
  const DocumentMeta meta{kDocumentMetaVersion, request.source.path, stamp->modified_ms, stamp->size,
                          *digest, parser, std::string(locale_name(request.english)), now_unix_millis()};
  if (auto written = write_document_meta(request.paths.meta_file, meta); !written) {
    // The old record no longer describes the new text: drop it so that the pair cannot hit.
    (void)remove_file(request.paths.meta_file);
    return fail(written.error());
  }
  return meta;
}

}  // namespace

Json parsed_document_to_json(const ParsedDocument& parsed) {
  Json reply = Json::object();
  reply["text"] = parsed.text;
  reply["cacheHit"] = parsed.cache_hit;
  reply["meta"] = parsed.meta ? document_meta_to_json(*parsed.meta) : Json(nullptr);
  return reply;
}

Result<ParsedDocument> parse_document_cached(const SourceFile& source, const std::filesystem::path& cache_dir,
                                             const std::optional<std::string>& locale, bool force) {
  const bool english =
      locale ? parse_ui_language(*locale) == UiLanguage::English : ui_language_is_english();
  if (!names_regular_file(source.read_path)) return fail(invalid_argument("文件不存在：'" + source.path + "'"));

  Request request{source, lowercase_extension(source.path), english, {}};
  request.paths = parse_cache_paths(cache_dir, source.path);
  const bool cached_format = uses_dedicated_parser(request.extension);

  if (!cached_format) {
    auto converted = convert_source(request.source, request.extension, english);
    if (!converted) return fail(std::move(converted.error()));
    return ParsedDocument{std::move(converted->text), false, std::nullopt};
  }

  const CacheKeyLock entry_lock(request.paths.key);
  if (!force) {
    if (auto answer = look_up(request)) return std::move(*answer);
  }
  auto converted = convert_source(request.source, request.extension, english);
  if (!converted) return fail(std::move(converted.error()));
  auto meta = store(request, converted->text, converted->parser);
  if (!meta) return fail(std::move(meta.error()));
  return ParsedDocument{std::move(converted->text), false, std::move(*meta)};
}

}  // namespace brenlo
