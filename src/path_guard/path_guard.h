// The path guard: decides whether a local path that came from the front end may be read, written,
// deleted, renamed, listed or uploaded. A path passes when it lies inside the configured offline
// root or the active local repository's root, or when the user picked it (or a folder above it)
// in a native dialog for that kind of access; outside a repository it must also clear the
// sensitive-name lists. Every refusal is a classified InvalidInput error (invalid_input).
//
// Paths are compared on their canonical form (realpath), component by component, case-sensitively.
// The guard's state (the source of the repository roots and the user grants) is process-wide and
// guarded by one mutex; the roots are asked of their source at every check.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "lib/app_error.h"
#include "platform/beneath.h"
#include "platform/unique_fd.h"

namespace brenlo {

enum class PathAccess : std::uint8_t {
  Read = 0,           // a file's content or metadata
  Write = 1,          // writing, and creating a file or folder
  Delete = 2,         // deleting a file
  Rename = 3,         // renaming (the source path)
  ListDirectory = 4,  // listing a folder tree
  Upload = 5,         // sending a local file to the remote service
  SelectRoot = 6,     // granted by the root-folder picker; no operation asks for it
};

// Lower-case extensions without the dot. An empty span means "no extension list".
using ExtensionList = std::span<const std::string_view>;

// The extensions of notes and of mind maps: what listings, searches and new files go by.
inline constexpr std::array<std::string_view, 5> kMarkdownExtensions = {"md", "markdown", "mdown", "mkd", "txt"};
inline constexpr std::array<std::string_view, 1> kMindmapExtensions = {"km"};

// Checks `path` for one kind of access; answers the resolved path. In order:
//   a NUL character anywhere → "路径中包含空字符" (the system would cut the path short there);
//   blank → "文件路径为空"; not absolute → "必须使用绝对路径"; resolve_existing_path's refusal;
//   for Write/Delete/Rename, the path named is itself a symbolic link → "不允许通过符号链接写入或删除";
//   with an extension list, an extension outside it → "不允许的文件类型：.<ext>";
//   inside a repository root: passes (Upload still runs check_sensitive_path);
//   outside: check_sensitive_path, then a grant for the kind, else
//   "路径不在当前仓库目录内，或未经用户显式选择".
Result<std::filesystem::path> ensure_path_allowed(std::string_view path, PathAccess kind,
                                                  ExtensionList allowed_extensions = {});

// A path the guard passed, with the folder it passed by: `root` is the repository root it lies in,
// or the granted folder holding it (for a path granted itself, the folder holding that path), and
// `relative` its names below `root` ("" for the root itself). The resolved path has no link in
// it, so resolving `relative` beneath a handle of `root` without following links (platform/
// beneath.h) reaches what the guard checked, or fails when the tree changed since: the operation
// itself can never leave the root.
struct GuardedPath {
  std::filesystem::path resolved;  // as ensure_path_allowed answers it
  std::filesystem::path root;
  std::string relative;
};

// ensure_path_allowed, answering where the path passed.
Result<GuardedPath> guard_path(std::string_view path, PathAccess kind, ExtensionList allowed_extensions = {});

// Opens the root of a guarded path as the handle its operations resolve beneath.
std::expected<UniqueFd, std::error_code> open_guarded_root(const GuardedPath& path);

// The regular file at a guarded path, opened for reading beneath its root (the errors of
// open_regular_beneath, platform/no_follow_read.h).
std::expected<UniqueFd, std::error_code> open_guarded_file(const GuardedPath& path);

// The folder holding a guarded path, opened beneath its root, and the path's last name: the
// handle through which the entry is created, replaced, removed or renamed.
std::expected<EntryBeneath, std::error_code> open_guarded_parent(const GuardedPath& path);

// The canonical form of an absolute path whose trailing names may not exist yet: the deepest
// existing ancestor canonicalized, plus the missing names. Refusals: "路径中包含空字符",
// "路径无法解析到已存在的目录", "无法解析目录：<system error>".
Result<std::filesystem::path> resolve_existing_path(std::string_view path);

// Refuses sensitive extensions ("不允许访问 .<ext> 类型的文件"), file names ("不允许访问该敏感文件")
// and folder names anywhere in the path ("不允许访问系统或凭据目录"), compared ASCII-lower-cased.
Result<void> check_sensitive_path(const std::filesystem::path& resolved);

// Whether a folder may become a repository root; answers the canonical root. Refusals:
// "仓库根目录为空", "仓库根目录必须是绝对路径", "仓库根目录不存在：<text>",
// "无法解析仓库根目录：<system error>", "路径中包含空字符", and
// "不允许把磁盘根目录、系统目录、用户主目录或程序数据目录设为资料库根目录" for "/", HOME, a folder
// holding the application's folder, a system folder of the file-system hierarchy or anything
// below one (/bin, /boot, /dev, /etc, /lib*, /opt, /proc, /root unless it is HOME, /run, /sbin,
// /srv, /sys, /usr, /var), or a path through a sensitive folder name.
Result<std::filesystem::path> validate_repository_root(std::string_view root);

// Records that the user picked `path` for these kinds (replacing an earlier grant of the same
// resolved path; at most 256 grants, the oldest dropped first). Answers the resolved path.
// Refusals: "路径为空", resolve_existing_path's refusal (a NUL character included).
Result<std::filesystem::path> grant_user_path(std::string_view path, std::initializer_list<PathAccess> kinds);

// True when a grant on the resolved path or a folder above it holds the kind.
bool user_path_granted(const std::filesystem::path& resolved, PathAccess kind);

// The repository roots in force, each canonical as validate_repository_root answers it. Asked at
// every check, from any thread: it must be thread-safe and cheap (it should read no file when
// nothing changed).
using RepositoryRootSource = std::function<std::vector<std::filesystem::path>()>;

// Called by the setup step when the application is up: from then on the roots that `source`
// answers count. Before it, only granted paths pass.
void mark_path_guard_app_ready(RepositoryRootSource source);

// Refuses a path text holding a NUL character with "路径中包含空字符": the system would take the
// path as ending there, so what was checked would not be what is used.
Result<void> refuse_nul_character(std::string_view path);

// True when `path` equals `folder` or lies below it (whole components, case-sensitive).
// Both should be canonical.
bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace brenlo
