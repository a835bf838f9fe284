// The OLE compound file (CFB) that holds the legacy binary formats (DOC, XLS, PPT) and
// encrypted OOXML documents, read through libgsf.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/office/office_failure.h"

namespace brenlo::office {

struct OleDocument;  // an open compound file; closed when the last handle goes

// Whether `head` (the file's first bytes) starts with the compound file signature.
bool has_ole_signature(std::string_view head);

OfficeResult<std::shared_ptr<OleDocument>> open_ole(const std::string& path);

// The names of the top-level streams and storages.
std::vector<std::string> ole_stream_names(const OleDocument& document);

// A top-level stream's bytes (at most the entry size limit), or nullopt when there is none.
OfficeResult<std::optional<std::string>> read_ole_stream(const OleDocument& document, std::string_view name);

// An OOXML package saved with a password: a compound file with the encrypted package in it.
bool is_encrypted_package(const OleDocument& document);

}  // namespace brenlo::office
