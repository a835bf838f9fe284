/*
 * Turns an image path given as text into an open unnamed file with its content type and size. A
 * request for the active repository loads the configuration, then takes the local or the remote
 * way by the repository's kind. Both ways check the path text before they touch a disk or the
 * network, and take the content type from that check. The local way resolves the path, opens it
 * beneath the root and copies it in pieces; the remote way receives the reply in memory and writes
 * its bytes out. No state is kept between calls.
 */
#include "commands/vault_images.h"

#include <algorithm>
#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "config/app_config.h"
#include "lib/path_text.h"
#include "path_guard/contained_read.h"
#include "path_guard/path_guard.h"
#include "lib/json.h"
#include "platform/file_system.h"
#include "platform/unnamed_file.h"
#include "remote/remote_client.h"
#include "remote/remote_files.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

// Holds the same nine extensions as kNoteImageExtensions, which the path guard is given: one added
// to this table alone passes the text check and is then left to a guard that was not told of it.
// Keys are lower case because they are compared with a lowercased extension.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kImageTypes = {{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"avif", "image/avif"},
}};

// The content type of an image path by its extension; nullopt for anything that is not an image.
std::optional<std::string_view> image_type_of(std::string_view path) {
  const std::string extension = lowercase_extension(path);
  for (const auto& [known, type] : kImageTypes) {
    if (extension == known) return type;
  }
  return std::nullopt;
}

}  // namespace

bool is_note_image_type(std::string_view content_type) {
  return std::any_of(kImageTypes.begin(), kImageTypes.end(), [content_type](const auto& known) { return known.second == content_type; });
}

namespace {

// The checks made on the path text alone: plain names below the root, of an image type.
Result<std::string_view> checked_image_path(std::string_view relative) {
  if (auto clean = refuse_nul_character(relative); !clean) return fail(clean.error());
  if (relative.empty()) return fail(invalid_input("图片路径为空"));
  if (relative.starts_with('/')) return fail(invalid_input("图片路径必须相对仓库根目录"));
  // The bound is <= so that the empty name after a trailing slash is seen too. "a/b.png" gives "a"
  // (0 to 1) and "b.png" (2 to 7), then start is 8 and the loop ends; "a/" comes round with start
  // 2 and is refused for its empty name.
  for (std::size_t start = 0; start <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view name = relative.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return fail(invalid_input("路径中包含非法跳转段"));
    start = end + 1;
  }
  const auto type = image_type_of(relative);
  if (!type) return fail(invalid_input("不允许的文件类型：." + lowercase_extension(relative)));
  // The view points into the constant table, not into `relative`, so it stays valid after the path
  // text is gone.
  return *type;
}

std::string error_text(const std::error_code& error) {
  if (error == std::errc::is_a_directory) return "不是文件";
  return error.message();
}

// Test `kind` before `root`: a remote repository found by id brings along whatever local root its
// entry still holds.
struct ActiveRepository {
  RepositoryKind kind = RepositoryKind::Local;
  std::optional<std::string> root;  // a local repository's root
};

// The active repository as the configuration names it; without one found by id, the data source
// settings that mirror it.
ActiveRepository active_repository(const AppConfig& config) {
  if (config.active_repository_id) {
    const auto active = std::find_if(config.repositories.begin(), config.repositories.end(),
                                     [&](const Repository& r) { return r.id == *config.active_repository_id; });
    if (active != config.repositories.end()) return {active->kind, active->local.root_path};
  }
  if (config.mode == DataSourceMode::Online) return {RepositoryKind::Remote, std::nullopt};
  return {RepositoryKind::Local, config.offline.root_path};
}

AppError too_large(std::string_view relative) {
  return classified_error(ErrorKind::LimitExceeded,
                          "图片超过 " + std::to_string(kMaxNoteImageBytes >> 20) + " MiB：" + std::string(relative));
}

// An unnamed file holding what `source` holds, read once from its start to its end in pieces;
// nullopt in place of the file when it holds more than kMaxNoteImageBytes by then.
std::expected<std::optional<NoteImage>, std::error_code> private_copy(int source, std::string_view type) {
  auto copy = create_unnamed_file();
  if (!copy) return std::unexpected(copy.error());
  std::vector<std::uint8_t> piece(256 * 1024);
  std::uint64_t copied = 0;
  for (;;) {
    // The count of bytes copied so far is also the offset of the next read, and a read of zero
    // bytes is the end of the file.
    const auto got = read_some_at(source, piece, copied);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    copied += *got;
    // Tested before the piece is written, so the copy never grows past the limit; a file of
    // exactly 33554432 bytes passes.
    if (copied > kMaxNoteImageBytes) return std::optional<NoteImage>();
    const std::string_view bytes(reinterpret_cast<const char*>(piece.data()), *got);
    if (const auto written = write_all(copy->get(), bytes)) return std::unexpected(written);
  }
  return NoteImage{std::string(type), std::move(*copy), copied};
}

Result<NoteImage> open_remote_note_image(const AppConfig& config, std::string_view relative) {
  auto type = checked_image_path(relative);
  if (!type) return fail(type.error());
  auto project = require_remote_config(config);
  if (!project) return fail(project.error());
  RemoteRequest request{"GET", project_files_path(*project, "/content"), {{"path", std::string(relative)}}, {}, {}};
  // Limits the reply as it is received; the test further down limits the bytes taken out of it.
  request.max_reply_bytes = kMaxNoteImageBytes;
  auto reply = send_remote_request(config, request);
  if (!reply) return fail(reply.error());
  if (!reply->read_error.empty() || reply->status < 200 || reply->status > 299) {
    return fail(read_remote_response(*reply, relative).error());
  }
  // The file's bytes, unless the service wrapped a text file (an SVG) in its JSON content reply.
  const auto json = parse_json(reply->body);
  // Only a body that parses as a JSON object is unwrapped; anything else is taken as the image
  // itself. One branch runs, so the body is moved from once.
  const std::string bytes = json && json->is_object() ? extract_remote_text(std::move(reply->body)) : std::move(reply->body);
  if (bytes.size() > kMaxNoteImageBytes) return fail(too_large(relative));
  auto file = unnamed_file_holding(bytes);
  if (!file) return fail(internal_error("暂存图片失败（" + std::string(relative) + "）：" + file.error().message()));
  return NoteImage{std::string(*type), std::move(*file), bytes.size()};
}

}  // namespace

Result<NoteImage> open_local_note_image(std::string_view root, std::string_view relative) {
  auto type = checked_image_path(relative);
  if (!type) return fail(type.error());
  // The root's own errors name it: the page hears of it by no path.
  auto canonical_root = validate_repository_root(root);
  if (!canonical_root) return fail(invalid_input("当前仓库根目录不可用"));
  // Joining relies on the check for a leading slash: an absolute right-hand path would replace the
  // root instead of extending it.
  const fs::path named = *canonical_root / fs::path(relative);
  auto resolved = ensure_path_allowed(named.native(), PathAccess::Read, kNoteImageExtensions);
  if (!resolved) return fail(resolved.error());
  // The guard is not told which repository is meant, so its consent alone does not place the file
  // under this root.
  if (!path_is_inside(*resolved, *canonical_root)) return fail(invalid_input("图片不在当前仓库目录内"));

  // Opens the path as named, not `*resolved`: the earlier answer only decides whether to go on.
  // Size and bytes then both come from this one descriptor. A failed open passes its error into
  // `info`, so a single test covers both steps.
  auto file = open_file_inside(*canonical_root, named);
  const auto info = file ? open_file_info(file->get()) : std::unexpected(file.error());
  const auto read_failed = [relative](const std::error_code& error) {
    return fail(internal_error("读取图片失败（" + std::string(relative) + "）：" + error_text(error)));
  };
  if (!info) return read_failed(info.error());
  if (info->size > kMaxNoteImageBytes) return fail(too_large(relative));
  auto copy = private_copy(file->get(), *type);
  if (!copy) return read_failed(copy.error());
  // An empty optional inside a successful result means the file grew past the limit after its size
  // was looked at.
  if (!*copy) return fail(too_large(relative));
  return std::move(**copy);
}

Result<NoteImage> open_active_note_image(std::string_view relative) {
  // A configuration that cannot be read comes back as the defaults, a local repository without a
  // root, and so ends in the refusal below.
  const AppConfig config = load_app_config();
  const ActiveRepository active = active_repository(config);
  if (active.kind == RepositoryKind::Remote) return open_remote_note_image(config, relative);
  if (!active.root) return fail(invalid_input("当前仓库没有根目录"));
  return open_local_note_image(*active.root, relative);
}

}  // namespace brenlo
