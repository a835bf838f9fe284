#include "commands/document_version.h"

#include <fcntl.h>

#include <cerrno>
#include <charconv>

#include "convert/parse_cache/parse_cache.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"

namespace brenlo {
namespace {

constexpr std::size_t kSha256HexDigits = 64;

bool is_lower_hex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Whether the file open as `fd` holds exactly the bytes of `version`.
std::expected<bool, std::error_code> holds_version(int fd, const DocumentVersion& version) {
  const auto info = open_file_info(fd);
  if (!info) return std::unexpected(info.error());
  if (info->size != version.size) return false;
  std::string bytes;
  // Bounded by the size expected: a file that grows while it is read is not that version.
  const std::error_code error = read_open_file(fd, bytes, version.size);
  if (error == std::errc::file_too_large) return false;
  if (error) return std::unexpected(error);
  return bytes.size() == version.size && sha256_hex(bytes) == version.sha256;
}

}  // namespace

std::string document_version_of(std::string_view bytes) {
  return std::to_string(bytes.size()) + ":" + sha256_hex(bytes);
}

std::optional<DocumentVersion> parse_document_version(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  DocumentVersion version;
  const char* end = text.data() + colon;
  const auto [stop, error] = std::from_chars(text.data(), end, version.size);
  if (error != std::errc() || stop != end) return std::nullopt;
  const std::string_view digest = text.substr(colon + 1);
  if (digest.size() != kSha256HexDigits || !is_lower_hex(digest)) return std::nullopt;
  version.sha256 = std::string(digest);
  return version;
}

std::expected<SaveTarget, std::error_code> check_save_target(int folder, const char* name,
                                                             const std::optional<DocumentVersion>& expected) {
  // An O_PATH handle needs no permission on the file, so a note the user may not read is still
  // looked at; its entry in /proc reopens that same file for reading.
  const int handle = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) {
    if (errno == ENOENT) return SaveTarget::Replaceable;
    return std::unexpected(last_system_error());
  }
  const UniqueFd entry(handle);
  const auto info = open_file_info(entry.get());
  if (!info) return std::unexpected(info.error());
  if (info->kind != FileKind::Regular) return SaveTarget::Replaceable;
  if (!descriptor_allows_writing(entry.get())) return SaveTarget::ReadOnly;
  if (!expected) return SaveTarget::Replaceable;
  const std::string self = "/proc/self/fd/" + std::to_string(entry.get());
  const UniqueFd file(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::unexpected(last_system_error());
  const auto same = holds_version(file.get(), *expected);
  if (!same) return std::unexpected(same.error());
  return *same ? SaveTarget::Replaceable : SaveTarget::Changed;
}

}  // namespace brenlo
