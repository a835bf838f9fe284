// An office file's ZIP container, opened under the office limits: the file's size, the entry
// count, each entry's size and compression ratio and the total of the declared sizes are checked
// before anything is decoded; decoding holds each entry to its declared size.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "convert/office/office_failure.h"
#include "convert/zip/zip_archive.h"

namespace brenlo::office {

// Opens `path` as a ZIP archive. Open or directory errors are Other failures whose text is the
// reader's; a file or declared sizes over a limit are LimitExceeded.
OfficeResult<zip::ZipArchive> open_office_zip(const std::string& path);
// The same checks on an already opened source.
OfficeResult<zip::ZipArchive> read_office_zip(zip::ZipSource source);

// The data of entry `index` (its size was checked when the archive was opened).
OfficeResult<std::string> read_office_entry(const zip::ZipArchive& archive, std::size_t index);

// The data of the entry named `name`, or nullopt when the archive has none.
OfficeResult<std::optional<std::string>> read_named_entry(const zip::ZipArchive& archive, std::string_view name);

// The data of a part the format cannot do without; its absence is the Other failure "缺少 <name>".
OfficeResult<std::string> read_required_entry(const zip::ZipArchive& archive, std::string_view name);

}  // namespace brenlo::office
