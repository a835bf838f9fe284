#include <algorithm>
#include <optional>
#include <vector>

#include "lib/text.h"
#include "path_guard/path_guard.h"
#include "path_guard/sensitive_names.h"
#include "platform/folders.h"

namespace brenlo {
namespace {

constexpr std::string_view kForbiddenRoot =
    "不允许把磁盘根目录、系统目录、用户主目录或程序数据目录设为资料库根目录";

std::optional<std::filesystem::path> canonical_or_none(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  std::error_code error;
  auto canonical = std::filesystem::canonical(*path, error);
  if (error) return std::nullopt;
  return canonical;
}

// The top-level folders of the file-system hierarchy that belong to the system, with everything
// below them. /root is the administrator's home: refused unless it is the user's own home, which
// the home test refuses itself while leaving the folders inside it to the user.
bool is_system_folder(const std::filesystem::path& canonical, const std::optional<std::filesystem::path>& home) {
  auto name = canonical.begin();
  if (name == canonical.end() || ++name == canonical.end()) return false;
  const std::string top = name->string();
  static constexpr std::string_view kSystemFolders[] = {"bin",  "boot", "dev", "etc", "opt", "proc",
                                                        "run",  "sbin", "srv", "sys", "usr", "var"};
  if (top.starts_with("lib")) return true;
  if (top == "root") return !home || *home != "/root";
  return std::find(std::begin(kSystemFolders), std::end(kSystemFolders), top) != std::end(kSystemFolders);
}

}  // namespace

Result<std::filesystem::path> validate_repository_root(std::string_view root) {
  // Taken before the root is looked at, so that each check sees the same folders.
  const auto home = canonical_or_none(home_dir());
  const auto app_folder = canonical_or_none(app_data_dir());

  if (auto clean = refuse_nul_character(root); !clean) return fail(clean.error());
  const std::string trimmed(trim_unicode(root));
  if (trimmed.empty()) return fail(invalid_input("仓库根目录为空"));
  if (!trimmed.starts_with('/')) return fail(invalid_input("仓库根目录必须是绝对路径"));
  std::error_code error;
  if (!std::filesystem::is_directory(trimmed, error)) return fail(invalid_input("仓库根目录不存在：" + trimmed));
  const std::filesystem::path canonical = std::filesystem::canonical(trimmed, error);
  if (error) return fail(invalid_input("无法解析仓库根目录：" + error.message()));

  const bool forbidden = canonical == canonical.root_path() || (home && canonical == *home) ||
                         (app_folder && path_is_inside(*app_folder, canonical)) ||
                         is_system_folder(canonical, home) || has_sensitive_dir_name(canonical);
  if (forbidden) return fail(invalid_input(std::string(kForbiddenRoot)));
  return canonical;
}

}  // namespace brenlo
