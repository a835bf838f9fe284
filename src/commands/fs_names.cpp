/*
 * Turns a typed name into one that can be used for a file or folder, or into an error worded for
 * the user. Document names first pass the general name check, then their extension is compared
 * with the list for their kind, which the caller can derive from an optional text argument.
 * Nothing here touches the disk or keeps state between calls.
 */
#include "commands/fs_names.h"

#include <algorithm>

#include "lib/text.h"

namespace brenlo {
namespace {

constexpr std::string_view kForbiddenCharacters = "<>:/\\|?*\"";

// Code points below 32 and 127 to 159. In valid UTF-8 the C1 controls U+0080..U+009F are exactly
// the two-byte sequences C2 80 .. C2 9F.
bool has_control_character(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the < 0x20 test, so
    // every Chinese name would be refused.
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // The lead byte must be C2, since 80 to 9F also occur inside ordinary characters: 思 is E6 80
    // 9D.
    if (byte == 0xC2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::string_view kind_label(DocumentKind kind) {
  return kind == DocumentKind::MindMap ? "思维导图" : "文档";
}

std::string_view default_extension(DocumentKind kind) {
  return kind == DocumentKind::MindMap ? "km" : "md";
}

std::string joined(std::span<const std::string_view> items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace

DocumentKind document_kind_arg(const std::optional<std::string>& kind) {
  if (!kind) return DocumentKind::Markdown;
  const std::string folded = ascii_lower(*kind);
  return folded == "km" || folded == "mindmap" ? DocumentKind::MindMap : DocumentKind::Markdown;
}

std::span<const std::string_view> kind_extensions(DocumentKind kind) {
  if (kind == DocumentKind::MindMap) return kMindmapExtensions;
  return kMarkdownExtensions;
}

Result<std::string> validate_entry_name(std::string_view name) {
  std::string_view cleaned = trim_unicode(name);
  while (!cleaned.empty() && cleaned.back() == '.') cleaned.remove_suffix(1);
  // Tested after the dots are dropped, so "..." is refused here as empty, and front() below has a
  // character to read.
  if (cleaned.empty()) return fail(invalid_input("名称不能为空"));
  if (cleaned.front() == '.') return fail(invalid_input("名称不能以 . 开头（隐藏文件不会被列举）"));
  if (cleaned.find_first_of(kForbiddenCharacters) != std::string_view::npos ||
      has_control_character(cleaned)) {
    return fail(invalid_input("名称不能包含 / \\ : * ? \" < > | 与控制字符"));
  }
  return std::string(cleaned);
}

Result<std::string> ensure_document_extension(std::string_view name, DocumentKind kind) {
  auto cleaned = validate_entry_name(name);
  if (!cleaned) return cleaned;
  const std::size_t dot = cleaned->rfind('.');
  // The check above leaves no dot at either end, so a dot found here has text on both sides.
  // "notes" becomes "notes.md".
  if (dot == std::string::npos) return *cleaned + "." + std::string(default_extension(kind));

  // What follows the last dot counts as the extension, even in a title: "Plan v1.2" is judged by
  // "2".
  const std::string extension = ascii_lower(std::string_view(*cleaned).substr(dot + 1));
  const auto allowed = kind_extensions(kind);
  if (std::ranges::find(allowed, extension) != allowed.end()) return cleaned;
  return fail(invalid_input("." + extension + " 不是受支持的" + std::string(kind_label(kind)) +
                            "扩展名（可用：" + joined(allowed, " / ") + "）"));
}

}  // namespace brenlo
