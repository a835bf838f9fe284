/*
 * Turns one source path into UTF-8 text in two steps: the path must first resolve to a place
 * inside the repository root, and then its lower-cased extension picks the reader. Extensions of
 * the text list are read directly under a size limit, and everything else, even an unknown
 * extension, is left to the document converter to accept or refuse.
 */
#include "knowledge/ingest/source_text.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "convert/convert.h"
#include "knowledge/ingest/source_scan.h"
#include "knowledge/store/knowledge_paths.h"
#include "lib/path_text.h"
#include "lib/runtime.h"
#include "lib/text.h"
#include "platform/atomic_file.h"

namespace brenlo {
namespace {

AppError too_large(const std::filesystem::path& source) {
  // Shifting right by 20 undoes the shift in the constant, so the message gives the limit as 64.
  return classified_error(ErrorKind::LimitExceeded, "资料 '" + source.string() + "' 超过 " +
                                                        std::to_string(kMaxIngestTextBytes >> 20) + " MB 的摄入上限");
}

Result<std::string> read_text_source(const std::filesystem::path& source) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(source, error);
  // A file over the limit is refused here without being read. The same limit goes to read_file
  // because the file may grow in between, or file_size may have seen an older state; both cases
  // end in the same error.
  if (!error && size > kMaxIngestTextBytes) return fail(too_large(source));
  std::string bytes;
  if (!error) error = read_file(source, bytes, kMaxIngestTextBytes);
  if (error == std::errc::file_too_large) return fail(too_large(source));
  if (error) return fail(internal_error("读取资料失败 " + source.string() + ": " + error.message()));
  return utf8_lossy(bytes);
}

Result<std::string> convert_source(const std::filesystem::path& source) {
  // The lambda owns its copy of the path, so the blocking task does not depend on the caller's
  // reference.
  return run_blocking([path = source.string()]() -> Result<std::string> {
    try {
      return convert_document_task(path, std::nullopt);
    } catch (const std::exception& failure) {
      return fail(internal_error(std::string("文档解析任务异常：") + failure.what()));
    }
  });
}

// Both sides are made canonical, so links and ".." are gone before the comparison. A root or
// source that does not exist cannot be resolved and counts as outside, which is why a deleted
// source gives the "not inside" error and not a read error.
bool resolves_inside(const std::filesystem::path& root, const std::filesystem::path& source) {
  std::error_code error;
  const std::filesystem::path real_root = std::filesystem::canonical(root, error);
  if (error) return false;
  const std::filesystem::path real_source = std::filesystem::canonical(source, error);
  return !error && path_below(real_source, real_root).has_value();
}

}  // namespace

Result<std::string> read_source_text(const std::filesystem::path& root, const std::filesystem::path& source) {
  if (!resolves_inside(root, source)) return fail(invalid_argument("资料不在仓库目录内：" + source.string()));
  const std::string extension = lowercase_extension(source.string());
  const bool is_text = std::ranges::find(kTextSourceExtensions, extension) != kTextSourceExtensions.end();
  return is_text ? read_text_source(source) : convert_source(source);
}

}  // namespace brenlo
