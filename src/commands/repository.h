// The repository commands: list_repositories, create_repository, update_repository,
// delete_repository and set_active_repository. Each reads the configuration afresh, changes it
// under the configuration lock and answers the RepositoryListView of what was saved. Making a
// repository active, or updating the active one, copies its settings into the data-source fields.
#pragma once

namespace brenlo {

void bind_repository_commands();

}  // namespace brenlo
