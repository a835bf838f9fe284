// The vault analysis written straight to compact JSON text: the same bytes as
// dump(to_json(analysis)), without building the Json value first (for a large vault, building
// and dumping that value costs more than the whole analysis).
#pragma once

#include <optional>
#include <string>

#include "analysis/vault_analysis.h"

namespace brenlo::analysis {

// Nullopt when a text of the analysis is not valid UTF-8 (a file or folder name can be any
// bytes): the caller then replies from the Json value, which writes such bytes as U+FFFD.
std::optional<std::string> vault_analysis_json_text(const VaultAnalysis& analysis);

}  // namespace brenlo::analysis
