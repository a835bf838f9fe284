/*
 * Picks a workbook reader by extension, and by trial when the extension is not a known one. The
 * ZIP-based formats share one opened archive; XLS is read straight from its path.
 */
#include "convert/office/office_zip.h"
#include "convert/sheet/sheet.h"
#include "convert/sheet/sheet_readers.h"

namespace brenlo::sheet {

office::OfficeResult<Workbook> read_workbook(const std::string& path, std::string_view extension) {
  const bool ooxml = extension == "xlsx" || extension == "xlsm";
  const bool binary = extension == "xlsb";
  const bool ods = extension == "ods";
  if (extension == "xls") return read_xls(path);
  auto archive = office::open_office_zip(path);
  if (!archive && !ooxml && !ods && !binary) return read_xls(path);
  if (!archive) return std::unexpected(archive.error());
  if (ooxml) return read_xlsx(*archive);
  if (ods) return read_ods(*archive);
  if (binary) return read_xlsb(*archive);
  // Unknown extension: whichever container layout the archive holds.
  for (const auto reader : {read_xlsx, read_xlsb}) {
    auto workbook = reader(*archive);
    // Only a failure of kind Other moves on to the next layout; a limit failure, for example, is
    // final.
    if (workbook || workbook.error().kind != office::FailureKind::Other) return workbook;
  }
  return read_ods(*archive);
}

}  // namespace brenlo::sheet
