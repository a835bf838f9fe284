// The transfer commands of a remote project's shared documents: save_shared_document (download,
// write where the user chose, open with the default application), shared_document_bytes (the
// document for the annotation page) and upload_shared_document. Each loads the configuration
// afresh, takes the configured project (require_remote_config) and runs on the blocking pool.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lib/app_error.h"

namespace brenlo {

void bind_shared_transfer_commands();

// Downloads document `doc_id` of the configured project on the blocking pool and calls `done`
// there with its bytes, or with the error that shared_document_bytes would answer. Returns at once.
void fetch_shared_document_bytes(std::int64_t doc_id, std::function<void(Result<std::string>)> done);

}  // namespace brenlo
