// Relationship targets of an OOXML package part: "xl/_rels/workbook.xml.rels" maps ids such as
// "rId1" to part paths inside the archive.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "convert/office/office_failure.h"
#include "convert/zip/zip_archive.h"

namespace brenlo::office {

// The relationships of the part at `part_path` (for "xl/workbook.xml": "xl/_rels/workbook.xml.rels"),
// by id, each target resolved to a path inside the archive. No rels part gives an empty map.
OfficeResult<std::unordered_map<std::string, std::string>> read_relationships(const zip::ZipArchive& archive,
                                                                             std::string_view part_path);

}  // namespace brenlo::office
