/*
 * Converts an office document with the main converter first and a simpler reader chosen by
 * extension second. Blank output and an ordinary converter failure both lead to run_fallback,
 * while encryption and exceeded limits return at once. converter_error remembers whether the first
 * attempt failed, which decides how a fallback failure is reported.
 */
#include "convert/office.h"

#include "convert/office/office_converter.h"
#include "convert/office/zip_fallback.h"
#include "convert/sheet/spreadsheet_text.h"
#include "lib/text.h"

namespace brenlo {
namespace {

bool has_spreadsheet_fallback(std::string_view extension) {
  return extension == "xlsx" || extension == "xls" || extension == "ods";
}

// The spreadsheet check comes first; an extension that neither reader takes is an error.
Result<std::string> run_fallback(const SourceFile& source, std::string_view extension, bool english) {
  if (has_spreadsheet_fallback(extension)) return spreadsheet_to_text(source, extension, english);
  if (!zip_fallback_prefix(extension).empty()) return zip_fallback_text(source, extension, english);
  return fail(internal_error("." + std::string(extension) + " 没有可用的兼容解析器"));
}

}  // namespace

Result<ConvertedDocument> office_to_markdown(const SourceFile& source, std::string_view extension, bool english) {
  auto converted = office::convert_office(source.read_path, extension);
  std::optional<std::string> converter_error;
  if (converted) {
    // Blank text falls through with converter_error unset.
    if (!trim_unicode(*converted).empty()) return ConvertedDocument{std::move(*converted), std::string(kOfficeParserId)};
  } else if (converted.error().kind == office::FailureKind::Encrypted) {
    return fail(invalid_argument("不支持加密或带密码的 Office 文档"));
  } else if (converted.error().kind == office::FailureKind::LimitExceeded) {
    return fail(office::limit_error(converted.error()));
  } else {
    converter_error = converted.error().detail;
  }
  auto fallback = run_fallback(source, extension, english);
  if (fallback) return ConvertedDocument{std::move(*fallback), std::string(kOfficeParserId)};
  // The converter ran but found no text, so the fallback's error is the only one to report.
  if (!converter_error) return std::unexpected(fallback.error());
  return fail(internal_error(std::string(office::kConverterName) + " 提取 ." + std::string(extension) + " 失败：" +
                             *converter_error + "；兼容解析器同样失败：" + render_app_error(fallback.error())));
}

}  // namespace brenlo
