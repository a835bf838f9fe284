// The transfer commands of a remote project's shared documents: save_shared_document (download,
// write where the user chose, open with the default application), shared_document_bytes (the
// document for the annotation page) and upload_shared_document. Each loads the configuration
// afresh, takes the configured project (require_remote_config) and runs on the blocking pool.
#pragma once

namespace brenlo {

void bind_shared_transfer_commands();

}  // namespace brenlo
