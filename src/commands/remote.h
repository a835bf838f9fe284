// The remote repository commands: the connection check and the listing, reading and writing of a
// remote project's files. Each loads the configuration afresh and runs its request on the blocking
// pool; the project is the configured one (require_remote_config).
#pragma once

namespace brenlo {

// Binds check_remote_connection, remote_list_files, remote_list_km_files, remote_read_file,
// remote_write_file and remote_knowledge_graph.
void bind_remote_commands();

}  // namespace brenlo
