#include "convert/ebook/ebook_text.h"

#include <filesystem>
#include <system_error>

#include "lib/text.h"

namespace brenlo {
namespace {

constexpr std::size_t kTitleChars = 500;
constexpr std::size_t kAuthorChars = 1000;
constexpr std::size_t kLanguageChars = 100;
constexpr std::size_t kPublisherChars = 1000;

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void append_line(std::string& out, std::string_view label, const std::optional<std::string>& value,
                 std::size_t max_chars) {
  if (!value) return;
  const std::string normalized = normalize_inline_text(*value, max_chars);
  if (!normalized.empty()) out += "- " + std::string(label) + ": " + normalized + "\n";
}

}  // namespace

Result<void> check_ebook_file(const SourceFile& source) {
  const std::string& path = source.path;
  std::error_code error;
  // A descriptor's path is a link to the opened file itself.
  const auto status = source.through_descriptor ? std::filesystem::status(source.read_path, error)
                                                : std::filesystem::symlink_status(path, error);
  if (error || status.type() == std::filesystem::file_type::not_found) {
    if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    return fail(internal_error("无法访问电子书 '" + path + "'：" + error.message()));
  }
  if (status.type() != std::filesystem::file_type::regular) {
    return fail(invalid_argument("电子书路径不是文件：'" + path + "'"));
  }
  const std::uintmax_t size = std::filesystem::file_size(source.read_path, error);
  if (error) return fail(internal_error("无法访问电子书 '" + path + "'：" + error.message()));
  if (size > kMaxEbookFileBytes) {
    return fail(invalid_argument("电子书超过 " + std::to_string(kMaxEbookFileBytes >> 20) + " MB 的解析上限"));
  }
  return {};
}

std::string ebook_header(const BookHeader& header) {
  std::string out = "# " + normalize_inline_text(header.title, kTitleChars) + "\n\n";
  out += "## Book metadata\n\n";
  out += "- Format: " + std::string(header.format) + "\n";
  append_line(out, "Author", header.author, kAuthorChars);
  append_line(out, "Language", header.language, kLanguageChars);
  append_line(out, "Publisher", header.publisher, kPublisherChars);
  out += "\n## Contents";
  return out;
}

std::string ebook_title_fallback(const std::string& path) {
  const std::filesystem::path file(path);
  const std::string name = file.filename().string();
  if (name.empty() || name == "." || name == "..") return "Untitled ebook";
  const std::string stem = file.stem().string();
  return is_valid_utf8(stem) ? stem : "Untitled ebook";
}

std::string normalize_inline_text(std::string_view text, std::size_t max_chars) {
  std::string out;
  bool space_pending = false;
  std::size_t taken = 0;
  for (std::size_t pos = 0; pos < text.size() && taken < max_chars; ++taken) {
    const DecodedChar c = decode_utf8_at(text, pos);
    if (is_control(c.code_point) || is_unicode_space(c.code_point)) {
      space_pending = !out.empty();
    } else {
      if (space_pending) out += ' ';
      space_pending = false;
      if (c.valid) out.append(text.substr(pos, c.length));
      else append_utf8(out, kReplacementCharacter);
    }
    pos += c.length;
  }
  return out;
}

Result<void> append_capped(std::string& output, std::string_view piece) {
  if (piece.size() > kMaxExtractedTextBytes || output.size() > kMaxExtractedTextBytes - piece.size()) {
    return fail(internal_error("提取文本超过 " + std::to_string(kMaxExtractedTextBytes >> 20) + " MB 上限"));
  }
  output += piece;
  return {};
}

std::optional<std::string> non_blank(std::string_view text) {
  const std::string_view trimmed = trim_unicode(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace brenlo
