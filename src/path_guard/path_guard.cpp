#include "path_guard/path_guard.h"

#include <algorithm>
#include <vector>

#include "lib/path_text.h"
#include "lib/text.h"
#include "path_guard/guard_state.h"
#include "platform/file_system.h"

namespace brenlo {
namespace {

std::uint8_t access_bit(PathAccess kind) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(kind)); }

bool changes_the_entry(PathAccess kind) {
  return kind == PathAccess::Write || kind == PathAccess::Delete || kind == PathAccess::Rename;
}

// True when the entry named by the path (not what a final link points to) is a symbolic link.
// Trailing slashes would make the system follow the link, so they are dropped first.
bool names_a_symbolic_link(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const auto info = file_info(std::filesystem::path(path), LinkMode::NoFollow);
  return info && info->kind == FileKind::SymbolicLink;
}

// The repository roots in force; none until the application is ready.
std::vector<std::filesystem::path> roots_in_force(PathGuardState& state) {
  RepositoryRootSource source;
  {
    std::lock_guard lock(state.mutex);
    source = state.repository_roots;
  }
  return source ? source() : std::vector<std::filesystem::path>();
}

}  // namespace

PathGuardState& process_path_guard() {
  static PathGuardState state;
  return state;
}

Result<std::filesystem::path> ensure_path_allowed(PathGuardState& state, std::string_view path, PathAccess kind,
                                                  ExtensionList allowed_extensions) {
  if (auto clean = refuse_nul_character(path); !clean) return fail(clean.error());
  const std::string_view trimmed = trim_unicode(path);
  if (trimmed.empty()) return fail(invalid_input("文件路径为空"));
  if (!trimmed.starts_with('/')) return fail(invalid_input("必须使用绝对路径"));
  auto resolved = resolve_existing_path(trimmed);
  if (!resolved) return resolved;
  if (changes_the_entry(kind) && names_a_symbolic_link(trimmed)) {
    return fail(invalid_input("不允许通过符号链接写入或删除"));
  }
  if (!allowed_extensions.empty()) {
    const std::string extension = lowercase_extension(resolved->native());
    if (std::find(allowed_extensions.begin(), allowed_extensions.end(), extension) == allowed_extensions.end()) {
      return fail(invalid_input("不允许的文件类型：." + extension));
    }
  }
  const auto roots = roots_in_force(state);
  const bool inside_repository =
      std::any_of(roots.begin(), roots.end(), [&](const auto& root) { return path_is_inside(*resolved, root); });
  if (inside_repository) {
    if (kind == PathAccess::Upload) {
      if (auto clear = check_sensitive_path(*resolved); !clear) return fail(clear.error());
    }
    return resolved;
  }
  if (auto clear = check_sensitive_path(*resolved); !clear) return fail(clear.error());
  if (user_path_granted(state, *resolved, kind)) return resolved;
  return fail(invalid_input("路径不在当前仓库目录内，或未经用户显式选择"));
}

Result<std::filesystem::path> grant_user_path(PathGuardState& state, std::string_view path,
                                              std::initializer_list<PathAccess> kinds) {
  const std::string_view trimmed = trim_unicode(path);
  if (trimmed.empty()) return fail(invalid_input("路径为空"));
  auto resolved = resolve_existing_path(trimmed);
  if (!resolved) return resolved;
  std::uint8_t bits = 0;
  for (PathAccess kind : kinds) bits |= access_bit(kind);

  std::lock_guard lock(state.mutex);
  // A new grant replaces an earlier one of the same path: kinds are not merged.
  std::erase_if(state.grants, [&](const GrantedPath& grant) { return grant.path == *resolved; });
  if (state.grants.size() >= kMaxGrantedPaths) state.grants.erase(state.grants.begin());
  state.grants.push_back({*resolved, bits});
  return resolved;
}

bool user_path_granted(PathGuardState& state, const std::filesystem::path& resolved, PathAccess kind) {
  std::lock_guard lock(state.mutex);
  return std::any_of(state.grants.begin(), state.grants.end(), [&](const GrantedPath& grant) {
    return (grant.kinds & access_bit(kind)) != 0 && path_is_inside(resolved, grant.path);
  });
}

void mark_app_ready(PathGuardState& state, RepositoryRootSource source) {
  std::lock_guard lock(state.mutex);
  state.repository_roots = std::move(source);
}

Result<std::filesystem::path> ensure_path_allowed(std::string_view path, PathAccess kind,
                                                  ExtensionList allowed_extensions) {
  return ensure_path_allowed(process_path_guard(), path, kind, allowed_extensions);
}

Result<std::filesystem::path> grant_user_path(std::string_view path, std::initializer_list<PathAccess> kinds) {
  return grant_user_path(process_path_guard(), path, kinds);
}

bool user_path_granted(const std::filesystem::path& resolved, PathAccess kind) {
  return user_path_granted(process_path_guard(), resolved, kind);
}

void mark_path_guard_app_ready(RepositoryRootSource source) {
  mark_app_ready(process_path_guard(), std::move(source));
}

}  // namespace brenlo
