/*
 * Reads a source as UTF-8 text and returns it unchanged, or sorts the failure into too large,
 * missing or otherwise unreadable.
 */
#include "convert/plain_text.h"

#include "convert/read_text.h"
#include "platform/file_system.h"

namespace brenlo {

Result<ConvertedDocument> plain_text_document(const SourceFile& source) {
  const std::string& path = source.path;
  auto text = read_utf8_file(source.read_path, kMaxTextSourceBytes);
  if (text) return ConvertedDocument{std::move(*text), std::string(kTextParserId)};

  if (text.error().kind == TextReadError::Kind::TooLarge) {
    return fail(invalid_argument("文本文件 '" + path + "' 超过 " +
                                 std::to_string(kMaxTextSourceBytes >> 20) + " MB 的解析上限"));
  }
  // Existence is checked only after a failed read, to tell a missing file from one with unreadable
  // content.
  if (!file_info(source.read_path)) return fail(invalid_argument("文件不存在：'" + path + "'"));
  return fail(internal_error("以文本方式读取 '" + path + "' 失败：" + text.error().message +
                             "（可能是二进制、被占用或非 UTF-8）"));
}

}  // namespace brenlo
