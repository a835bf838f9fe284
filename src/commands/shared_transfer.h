// The transfer commands of a remote project's shared documents: save_shared_document (download,
// write where the user chose, open with the default application), shared_document_bytes (the
// document for the annotation page) and upload_shared_document. Each loads the configuration
// afresh, takes the configured project (require_remote_config) and runs on the blocking pool.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lib/app_error.h"
#include "remote/shared_transfer.h"

namespace brenlo {

void bind_shared_transfer_commands();

// Downloads document `doc_id` of the configured project on the blocking pool, handing its bytes
// to `sink` there as they arrive (stream_shared_document), then calls `done` there with the
// outcome: success, or the error that shared_document_bytes would answer. Returns at once.
void stream_shared_document_bytes(std::int64_t doc_id, DocumentSink sink, std::function<void(Result<void>)> done);

}  // namespace brenlo
