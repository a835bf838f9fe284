/*
 * Chooses a reader by the file's leading bytes first and by its extension second. The size is
 * checked before anything is read; then a file with the compound file signature goes to the
 * compound branch whatever its extension says. Of the rest, "rtf" goes to the RTF reader and
 * everything else is treated as a ZIP package. Failures from containers and readers pass through
 * with their kind unchanged.
 */
#include "convert/office/office_converter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "convert/office/office_formats.h"
#include "convert/office/office_zip.h"
#include "convert/office/ole_container.h"
#include "platform/atomic_file.h"

namespace brenlo::office {
namespace {

bool is_one_of(std::string_view extension, std::initializer_list<std::string_view> list) {
  return std::ranges::find(list, extension) != list.end();
}

std::string file_head(const std::string& path) {
  std::string head(8, '\0');
  std::ifstream file(path, std::ios::binary);
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than 8 bytes gives a shorter head, and one that cannot be opened gives an empty
  // one. Neither matches the signature, so the choice then falls to the extension.
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
  return head;
}

// A compound file: an encrypted OOXML package, or one of the binary formats.
OfficeResult<std::string> convert_compound_file(const std::string& path, std::string_view extension) {
  auto document = open_ole(path);
  if (!document) return std::unexpected(document.error());
  // Tested before the extension: a password-protected docx is a compound file too and would
  // otherwise end in the unsupported-format message below.
  if (is_encrypted_package(**document)) return encrypted();
  if (extension == "xls") return workbook_to_markdown(path, extension);
  if (extension == "doc") return word_binary_to_markdown(**document);
  if (extension == "ppt" || extension == "pps" || extension == "pot") return slides_binary_to_markdown(**document);
  return other_failure("尚不支持读取二进制 ." + std::string(extension) + " 文档");
}

OfficeResult<std::string> convert_rtf(const std::string& path) {
  std::string rtf;
  if (const std::error_code error = read_file(path, rtf, kLimits.max_file_size)) return other_failure(error.message());
  return rtf_to_markdown(rtf);
}

OfficeResult<std::string> convert_zip_package(const std::string& path, std::string_view extension) {
  // The workbook reader takes the path, so workbooks leave before the archive is opened for the
  // other formats.
  if (is_one_of(extension, {"xlsx", "xlsm", "xlsb", "ods"})) return workbook_to_markdown(path, extension);
  auto archive = open_office_zip(path);
  if (!archive) return std::unexpected(archive.error());
  if (is_one_of(extension, {"docx", "docm"})) return word_to_markdown(*archive);
  if (is_one_of(extension, {"pptx", "pptm", "ppsx", "ppsm"})) return slides_to_markdown(*archive);
  if (is_one_of(extension, {"odt", "odp"})) return odf_to_markdown(*archive);
  return other_failure("尚不支持读取 ." + std::string(extension) + " 文档");
}

}  // namespace

OfficeResult<std::string> convert_office(const std::string& path, std::string_view extension) {
  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(path, error);
  if (error) return other_failure(error.message());
  if (size > kLimits.max_file_size) return limit_exceeded("max_file_size", over_limit_detail(size, kLimits.max_file_size));
  if (has_ole_signature(file_head(path))) return convert_compound_file(path, extension);
  if (extension == "rtf") return convert_rtf(path);
  return convert_zip_package(path, extension);
}

}  // namespace brenlo::office
