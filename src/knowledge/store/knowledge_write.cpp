#include "knowledge/store/knowledge_write.h"

#include <system_error>

#include "knowledge/store/knowledge_paths.h"
#include "platform/atomic_file.h"

namespace brenlo {

Result<void> write_file_atomic(const std::filesystem::path& base, const std::filesystem::path& target,
                               std::string_view bytes) {
  // A ".." below the base would pass the prefix test and still land outside it; the base itself
  // is a folder, never a file to replace.
  const auto below_base = path_below(target, base);
  if (!below_base || below_base->empty() || has_parent_component(*below_base)) {
    return fail(internal_error("拒绝写入非契约路径：" + target.string()));
  }
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error) return fail(internal_error("创建目录失败：" + error.message()));
  if ((error = write_file_atomically(target, bytes))) return fail(internal_error("写入文件失败：" + error.message()));
  return {};
}

}  // namespace brenlo
