// Helpers the parts of the HTTP transport share; not for other modules.
#pragma once

#include <string>
#include <string_view>

#include "config/app_config.h"
#include "lib/app_error.h"

namespace brenlo::llm_http {

// The text with every occurrence of the configured key (trimmed) replaced by "***", escaped
// occurrences included (see mask_secret). Texts from a provider are masked before any cut.
std::string mask_key(const LlmConfig& config, std::string_view text);

// The internal error `prefix` + `cause`, the key masked.
AppError failure(const LlmConfig& config, std::string_view prefix, std::string_view cause);

}  // namespace brenlo::llm_http
