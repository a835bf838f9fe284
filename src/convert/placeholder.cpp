#include "convert/placeholder.h"

#include <cstdio>

#include "platform/file_system.h"

namespace brenlo {
namespace {

std::string_view template_for(PlaceholderKind kind, bool english) {
  switch (kind) {
    case PlaceholderKind::Image:
      return english ? "[Image: {name} ({size} KB)]" : "[图片：{name}（{size} KB）]";
    case PlaceholderKind::Media:
      return english ? "[Media: {name} ({size} MB)]" : "[媒体：{name}（{size} MB）]";
    case PlaceholderKind::IWork:
      return english ? "[Document: {name} — text extraction not supported for .{ext}]"
                     : "[文档：{name} —— 暂不支持 .{ext} 的正文提取]";
  }
  return {};
}

// The search resumes after the inserted value, so a value that contains the token itself, such as
// a file named "a{name}.png", is not expanded again and the loop ends.
void replace_all(std::string& text, std::string_view token, std::string_view value) {
  for (std::size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

// The last component of the path; empty when there is none ("/", "..", a trailing "/.").
std::string placeholder_file_name(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Trailing slashes are gone by now, so "/a/b.png/" gives "b.png"; a path without a slash is its
  // own name.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name == "." || name == ".." ? std::string() : std::string(name);
}

std::uint64_t file_size_or_zero(const std::string& path) {
  const auto info = file_info(path);
  return info ? info->size : 0;
}

std::string one_decimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

}  // namespace

ConvertedDocument placeholder_document(const SourceFile& source, std::string_view extension,
                                       PlaceholderKind kind, bool english) {
  std::string text(template_for(kind, english));
  replace_all(text, "{name}", placeholder_file_name(source.path));
  // iWork templates carry no size, so the file is not looked up for them.
  if (kind == PlaceholderKind::IWork) {
    replace_all(text, "{ext}", extension);
  } else {
    // Must match the unit written in the template: 1572864 bytes read "1536.0 KB" for an image and
    // "1.5 MB" for media.
    const double divisor = kind == PlaceholderKind::Image ? 1024.0 : 1024.0 * 1024.0;
    replace_all(text, "{size}", one_decimal(static_cast<double>(file_size_or_zero(source.read_path)) / divisor));
  }
  return {std::move(text), std::string(kPlaceholderParserId)};
}

}  // namespace brenlo
