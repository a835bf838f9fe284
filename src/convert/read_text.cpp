/*
 * Loads a whole file under a byte cap and then checks its encoding, turning a failed read, an
 * oversized file and bad UTF-8 into separate error kinds so that a caller can word each case
 * itself.
 */
#include "convert/read_text.h"

#include "lib/text.h"
#include "platform/atomic_file.h"

namespace brenlo {

std::expected<std::string, TextReadError> read_utf8_file(const std::filesystem::path& path,
                                                         std::uintmax_t max_bytes) {
  std::string text;
  if (const std::error_code error = read_file(path, text, max_bytes)) {
    if (error == std::errc::file_too_large) {
      // The shift by 20 turns bytes into whole MB: 67108864 >> 20 gives 64.
      return std::unexpected(TextReadError{TextReadError::Kind::TooLarge,
                                           "文件超过 " + std::to_string(max_bytes >> 20) + " MB 上限"});
    }
    return std::unexpected(TextReadError{TextReadError::Kind::Io, error.message()});
  }
  if (!is_valid_utf8(text)) {
    return std::unexpected(TextReadError{TextReadError::Kind::NotUtf8, "内容不是有效的 UTF-8 文本"});
  }
  return text;
}

}  // namespace brenlo
