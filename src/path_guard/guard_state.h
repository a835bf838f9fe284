// Internal to the path guard: its process-wide state as a plain record, and the checks written
// against an explicit state so that each test can start from a fresh one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "path_guard/path_guard.h"

namespace brenlo {

inline constexpr std::size_t kMaxGrantedPaths = 256;

struct GrantedPath {
  std::filesystem::path path;  // resolved
  std::uint8_t kinds = 0;      // bit (1 << PathAccess) per kind
};

struct PathGuardState {
  std::mutex mutex;
  RepositoryRootSource repository_roots;  // set by the setup step; none before the application is ready
  std::vector<GrantedPath> grants;        // oldest first, paths distinct, at most kMaxGrantedPaths
};

// The one state behind the public functions of path_guard.h.
PathGuardState& process_path_guard();

Result<GuardedPath> guard_path(PathGuardState& state, std::string_view path, PathAccess kind,
                               ExtensionList allowed_extensions);
Result<std::filesystem::path> ensure_path_allowed(PathGuardState& state, std::string_view path, PathAccess kind,
                                                  ExtensionList allowed_extensions);
Result<std::filesystem::path> grant_user_path(PathGuardState& state, std::string_view path,
                                              std::initializer_list<PathAccess> kinds);
// The folder a user grant of the kind lets `resolved` be reached from: the granted folder holding
// it, or for a path granted itself the folder holding that path; nullopt without such a grant.
std::optional<std::filesystem::path> granted_folder(PathGuardState& state, const std::filesystem::path& resolved,
                                                   PathAccess kind);
bool user_path_granted(PathGuardState& state, const std::filesystem::path& resolved, PathAccess kind);
void mark_app_ready(PathGuardState& state, RepositoryRootSource source);

}  // namespace brenlo
