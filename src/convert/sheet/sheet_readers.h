// The per-format workbook readers behind read_workbook.
#pragma once

#include "convert/sheet/sheet.h"
#include "convert/zip/zip_archive.h"

namespace brenlo::sheet {

office::OfficeResult<Workbook> read_xlsx(const zip::ZipArchive& archive);
office::OfficeResult<Workbook> read_ods(const zip::ZipArchive& archive);
office::OfficeResult<Workbook> read_xlsb(const zip::ZipArchive& archive);
// XLS (BIFF8) from its compound file; FILEPASS (a password) is an Encrypted failure.
office::OfficeResult<Workbook> read_xls(const std::string& path);

}  // namespace brenlo::sheet
