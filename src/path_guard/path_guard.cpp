/*
 * Turns a path text into a canonical path plus the folder that lets it pass, or into a refusal.
 * The text is checked and resolved first; the repository roots, then the user's grants, are
 * searched for a folder holding the result. The opening functions work from that folder and the
 * names below it, not from the text again. Roots and grants sit in one PathGuardState behind its
 * mutex, and the overloads without a state argument use the process-wide one.
 */
#include "path_guard/path_guard.h"

#include <algorithm>
#include <vector>

#include "lib/path_text.h"
#include "lib/text.h"
#include "path_guard/guard_state.h"
#include "platform/beneath.h"
#include "platform/file_system.h"
#include "platform/no_follow_read.h"

namespace brenlo {
namespace {

// Each kind is one bit of a grant's kinds: Rename = 3 gives 1 << 3 = 8. Eight bits have room for
// kinds 0 to 7.
std::uint8_t access_bit(PathAccess kind) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(kind)); }

bool changes_the_entry(PathAccess kind) {
  return kind == PathAccess::Write || kind == PathAccess::Delete || kind == PathAccess::Rename;
}

// True when the entry named by the path (not what a final link points to) is a symbolic link.
// Trailing slashes would make the system follow the link, so they are dropped first.
bool names_a_symbolic_link(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  // An entry that cannot be looked up counts as no link, so that a file about to be created can
  // pass.
  const auto info = file_info(std::filesystem::path(path), LinkMode::NoFollow);
  return info && info->kind == FileKind::SymbolicLink;
}

// The guarded path `resolved`, which lies inside `root`.
GuardedPath beneath(std::filesystem::path resolved, const std::filesystem::path& root) {
  // lexically_relative would answer "." for the root itself, where GuardedPath promises an empty
  // text. This has to come before `resolved` is moved from.
  std::string relative = resolved == root ? std::string() : resolved.lexically_relative(root).native();
  return GuardedPath{std::move(resolved), root, std::move(relative)};
}

// The repository roots in force; none until the application is ready.
std::vector<std::filesystem::path> roots_in_force(PathGuardState& state) {
  RepositoryRootSource source;
  {
    // Only the copy is made under the lock: the source runs after its release, so its work holds
    // up no other check or grant.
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

Result<GuardedPath> guard_path(PathGuardState& state, std::string_view path, PathAccess kind,
                               ExtensionList allowed_extensions) {
  if (auto clean = refuse_nul_character(path); !clean) return fail(clean.error());
  const std::string_view trimmed = trim_unicode(path);
  if (trimmed.empty()) return fail(invalid_input("文件路径为空"));
  if (!trimmed.starts_with('/')) return fail(invalid_input("必须使用绝对路径"));
  auto resolved = resolve_existing_path(trimmed);
  if (!resolved) return fail(resolved.error());
  // Tests the text as given, since no link is left in `resolved`. With /repo/a.md linking to
  // /repo/b.md, a Write is refused while a Read goes on with b.md.
  if (changes_the_entry(kind) && names_a_symbolic_link(trimmed)) {
    return fail(invalid_input("不允许通过符号链接写入或删除"));
  }
  if (!allowed_extensions.empty()) {
    // Judged on the resolved path, so a link named note.md that leads to tool.exe counts as exe.
    const std::string extension = lowercase_extension(resolved->native());
    if (std::find(allowed_extensions.begin(), allowed_extensions.end(), extension) == allowed_extensions.end()) {
      return fail(invalid_input("不允许的文件类型：." + extension));
    }
  }
  const auto roots = roots_in_force(state);
  const auto root = std::find_if(roots.begin(), roots.end(), [&](const auto& r) { return path_is_inside(*resolved, r); });
  if (root != roots.end()) {
    if (kind == PathAccess::Upload) {
      if (auto clear = check_sensitive_path(*resolved); !clear) return fail(clear.error());
    }
    return beneath(std::move(*resolved), *root);
  }
  // Runs before the grants are searched, so a grant does not lift it: a file under a granted
  // /home/u/.ssh is still refused.
  if (auto clear = check_sensitive_path(*resolved); !clear) return fail(clear.error());
  if (auto grant = granted_folder(state, *resolved, kind)) return beneath(std::move(*resolved), *grant);
  return fail(invalid_input("路径不在当前仓库目录内，或未经用户显式选择"));
}

Result<std::filesystem::path> ensure_path_allowed(PathGuardState& state, std::string_view path, PathAccess kind,
                                                  ExtensionList allowed_extensions) {
  auto guarded = guard_path(state, path, kind, allowed_extensions);
  if (!guarded) return fail(guarded.error());
  return std::move(guarded->resolved);
}

Result<std::filesystem::path> grant_user_path(PathGuardState& state, std::string_view path,
                                              std::initializer_list<PathAccess> kinds) {
  const std::string_view trimmed = trim_unicode(path);
  if (trimmed.empty()) return fail(invalid_input("路径为空"));
  auto resolved = resolve_existing_path(trimmed);
  if (!resolved) return resolved;
  // An empty list of kinds leaves 0, which no check matches; stored in place of an earlier grant,
  // it withdraws that one.
  std::uint8_t bits = 0;
  for (PathAccess kind : kinds) bits |= access_bit(kind);

  std::lock_guard lock(state.mutex);
  // A new grant replaces an earlier one of the same path: kinds are not merged.
  std::erase_if(state.grants, [&](const GrantedPath& grant) { return grant.path == *resolved; });
  // Grants stand in the order they were made, so the first is the oldest. The same path is already
  // removed, so renewing a grant at the limit pushes out no other.
  if (state.grants.size() >= kMaxGrantedPaths) state.grants.erase(state.grants.begin());
  state.grants.push_back({*resolved, bits});
  return resolved;
}

// Takes the first grant that both covers the path and holds the kind: a Read grant on /a/docs does
// not hide a Write grant on /a/docs/x.md, and writing that file answers /a/docs. The answer is a
// copy, valid after the lock is released.
std::optional<std::filesystem::path> granted_folder(PathGuardState& state, const std::filesystem::path& resolved,
                                                   PathAccess kind) {
  std::lock_guard lock(state.mutex);
  const auto grant = std::find_if(state.grants.begin(), state.grants.end(), [&](const GrantedPath& g) {
    return (g.kinds & access_bit(kind)) != 0 && path_is_inside(resolved, g.path);
  });
  if (grant == state.grants.end()) return std::nullopt;
  // A path granted itself is reached from the folder holding it: the operation may replace it.
  return grant->path == resolved ? grant->path.parent_path() : grant->path;
}

bool user_path_granted(PathGuardState& state, const std::filesystem::path& resolved, PathAccess kind) {
  return granted_folder(state, resolved, kind).has_value();
}

// A later call replaces the source; a check already under way finishes with the copy it took.
void mark_app_ready(PathGuardState& state, RepositoryRootSource source) {
  std::lock_guard lock(state.mutex);
  state.repository_roots = std::move(source);
}

Result<GuardedPath> guard_path(std::string_view path, PathAccess kind, ExtensionList allowed_extensions) {
  return guard_path(process_path_guard(), path, kind, allowed_extensions);
}

std::expected<UniqueFd, std::error_code> open_guarded_root(const GuardedPath& path) {
  return open_root_folder(path.root);
}

// Failures here are system errors, not the guard's refusals: the path passed earlier, but the file
// may be gone by now.
std::expected<UniqueFd, std::error_code> open_guarded_file(const GuardedPath& path) {
  const auto root = open_guarded_root(path);
  if (!root) return std::unexpected(root.error());
  return open_regular_beneath(root->get(), path.relative);
}

std::expected<EntryBeneath, std::error_code> open_guarded_parent(const GuardedPath& path) {
  const auto root = open_guarded_root(path);
  if (!root) return std::unexpected(root.error());
  return open_parent_beneath(root->get(), path.relative);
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
