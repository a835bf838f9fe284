// The per-format workbook readers behind read_workbook.
#pragma once

#include "convert/sheet/sheet.h"
#include "convert/zip/zip_archive.h"

namespace brenlo::sheet {

office::OfficeResult<Workbook> read_xlsx(const zip::ZipArchive& archive);
office::OfficeResult<Workbook> read_ods(const zip::ZipArchive& archive);

}  // namespace brenlo::sheet
