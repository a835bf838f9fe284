// The shared-document listing commands of the configured remote project: one page of documents
// (shared_list_files) and the weighted tags (shared_list_tags). Each loads the configuration
// afresh and runs its request on the blocking pool.
#pragma once

namespace brenlo {

// Binds shared_list_files (with the reader of its `query` record) and shared_list_tags.
void bind_shared_list_commands();

}  // namespace brenlo
