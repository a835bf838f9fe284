// The update check: `check_update` downloads the update manifest, picks the entry of the asking
// edition, checks everything the user may later act on (the download page and the checksum) and
// tells whether the published version ranks above the running one. It keeps no state and writes
// nothing.
//
// The answer is {current_version, program_name, latest_version, has_update, notes, pub_date,
// download: {page_url, hash_algorithm, hash}, checked_at}. Every refusal is an invalid-argument or
// internal AppError with the texts the front end shows as they are.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/update_fetch.h"
#include "lib/app_error.h"
#include "lib/json.h"

namespace brenlo {

struct UpdateNote {
  std::string type;
  std::string text;
};

// The shipped endpoint: the build's update origin, the system's trust store, the build's page hosts.
UpdateEndpoint shipped_update_endpoint();

// The whole check against `endpoint` for an edition ("full" or "llm", byte for byte). Blocks.
Result<Json> check_update_at(const UpdateEndpoint& endpoint, std::string_view edition);

// Release notes from the manifest's `notes` (null when absent): a text is one note of type "note";
// a list gives one note per item (a text, or an object with a text `text` and optionally a text
// `type`); anything else is refused.
Result<std::vector<UpdateNote>> normalize_update_notes(const Json& notes);

// Nothing when `address` parses as a URL, is https and its host is exactly one of `allowed_hosts`
// (a port does not matter); otherwise an invalid argument whose text begins "download.page_url".
Result<void> validate_download_page_url(std::string_view address, std::span<const std::string> allowed_hosts);

// Binds check_update (asynchronous; the request runs on the blocking pool).
void bind_update_commands();

}  // namespace brenlo
