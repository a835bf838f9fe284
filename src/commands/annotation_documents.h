// The shared documents the annotation windows read. Each window's document is downloaded from
// the service once, when the window first asks for it, and kept whole until the window has gone:
// the page reads the byte ranges its PDF reader needs, one request each, while the rest follows.
// Nothing is handed out before the download is complete, so a cut download can never be read as a
// shorter document. Requests that arrive during the download wait for it; a failed download is
// not kept, so the next request downloads anew. Memory: one document (at most
// kMaxSharedDocumentBytes) per window that asked and has not gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/app_error.h"

namespace brenlo {

using DocumentBytes = std::shared_ptr<const std::string>;  // never changed once handed out

// Calls `done` with the window `label`'s copy of document `doc_id` of the configured project:
// at once (on the calling thread) when it is kept, else on the blocking pool when the download
// ends, with its bytes or with the error shared_document_bytes would answer. A window that asks
// for another document than the one it keeps replaces it.
void read_window_document(std::string_view label, std::int64_t doc_id, std::function<void(Result<DocumentBytes>)> done);

// The window `label` has gone: its document is dropped (a download still running completes for
// those waiting on it, and is not kept).
void forget_window_document(std::string_view label);

}  // namespace brenlo
