// The search subsystem's part of the application's start-up, as the shell's setup calls it:
//   start_search_services(app)  once, on the main thread: creates the index registry (which starts
//                               the maintenance thread), lets it refresh remote projects' index
//                               copies, and makes notify_index_rebuild emit the event
//                               "search-index-rebuild" to every window;
//   run_index_warmup()          on the warm-up thread, when the splash window exists; returns when
//                               the warm-up has ended (index_warmup.h).
#pragma once

#include "ai_state/app_context.h"
#include "search/shard/index_warmup.h"

namespace brenlo::search {

void start_search_services(AppContext& app);

}  // namespace brenlo::search
