// Binds the body of every built command to the command table. Called once at start-up by each
// executable, before the first request.
#pragma once

namespace brenlo {

void bind_all_commands();

}  // namespace brenlo
