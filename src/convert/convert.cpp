#include "convert/convert.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "convert/ebook/ebook.h"
#include "convert/office.h"
#include "convert/org.h"
#include "convert/pdf/pdf_text.h"
#include "convert/placeholder.h"
#include "convert/plain_text.h"
#include "lib/path_text.h"
#include "lib/ui_language.h"
#include "platform/file_system.h"

namespace brenlo {
namespace {

constexpr std::array<std::string_view, 18> kOfficeExtensions = {
    "doc",  "docx", "docm", "ppt",  "pps",  "pot",  "pptx", "pptm", "ppsx",
    "ppsm", "xls",  "xlsx", "xlsm", "xlsb", "odt",  "ods",  "odp",  "rtf"};
constexpr std::array<std::string_view, 13> kImageExtensions = {
    "png", "jpg", "jpeg", "gif", "webp", "bmp", "ico", "tiff", "tif", "avif", "heic", "heif", "svg"};
constexpr std::array<std::string_view, 15> kMediaExtensions = {
    "mp4", "webm", "mov", "avi", "mkv", "flv", "wmv", "m4v", "mp3", "wav", "ogg", "flac", "aac", "m4a", "wma"};
constexpr std::array<std::string_view, 3> kIWorkExtensions = {"pages", "numbers", "key"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& table, std::string_view extension) {
  return std::find(table.begin(), table.end(), extension) != table.end();
}

}  // namespace

bool is_office_extension(std::string_view extension) { return listed(kOfficeExtensions, extension); }

Result<ConvertedDocument> convert_document(const std::string& path, std::string_view extension,
                                           bool english) {
  return convert_source(SourceFile(path), extension, english);
}

Result<ConvertedDocument> convert_source(const SourceFile& source, std::string_view extension, bool english) {
  if (extension == "pdf") return pdf_to_text(source, english);
  if (extension == "org") return org_to_markdown(source);
  if (is_office_extension(extension)) return office_to_markdown(source, extension, english);
  if (extension == "epub") return epub_to_text(source);
  if (extension == "mobi") return mobi_to_text(source);
  if (listed(kImageExtensions, extension)) {
    return placeholder_document(source, extension, PlaceholderKind::Image, english);
  }
  if (listed(kMediaExtensions, extension)) {
    return placeholder_document(source, extension, PlaceholderKind::Media, english);
  }
  if (listed(kIWorkExtensions, extension)) {
    return placeholder_document(source, extension, PlaceholderKind::IWork, english);
  }
  return plain_text_document(source);
}

Result<std::string> convert_document_task(const std::string& path,
                                          const std::optional<std::string>& locale) {
  if (!names_regular_file(path)) return fail(invalid_argument("文件不存在：'" + path + "'"));
  const std::string extension = lowercase_extension(path);
  const bool english =
      locale ? parse_ui_language(*locale) == UiLanguage::English : ui_language_is_english();
  auto converted = convert_document(path, extension, english);
  if (!converted) return fail(std::move(converted.error()));
  return std::move(converted->text);
}

}  // namespace brenlo
