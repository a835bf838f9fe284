// The office converter: one office file (by its path and lower-case extension) to Markdown,
// holding the office limits. It reports an encrypted or password-protected document, a limit
// exceeded (limit name and detail) and any other failure (error text) apart, so that its caller
// can decide whether a simpler reader may try instead.
#pragma once

#include <string>
#include <string_view>

#include "convert/office/office_failure.h"

namespace brenlo::office {

OfficeResult<std::string> convert_office(const std::string& path, std::string_view extension);

}  // namespace brenlo::office
