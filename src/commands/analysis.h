// The vault analysis commands, synchronous on the dispatcher's thread, each with the default
// analysis options: analyze_note (one note, linked only to itself), analyze_vault (a whole vault,
// always computed) and analyze_vault_cached (a whole vault of at most 5000 listed note files,
// answered from the vault's analysis cache while its listing is unchanged, unless `force`).
#pragma once

namespace brenlo {

void bind_analysis_commands();

}  // namespace brenlo
