// The search subsystem's part of the application's start-up, as the shell's setup calls it:
//   start_search_services(app)  once, on the main thread: sets the heap policy below, creates the
//                               index registry (which starts the maintenance thread), lets it
//                               refresh remote projects' index copies, and makes
//                               notify_index_rebuild emit the event "search-index-rebuild" to
//                               every window;
//   run_index_warmup()          on the warm-up thread, when the splash window exists; returns when
//                               the warm-up has ended (index_warmup.h).
#pragma once

#include "ai_state/app_context.h"
#include "search/shard/index_warmup.h"

namespace brenlo::search {

void start_search_services(AppContext& app);

// Keeps the process's heaps close to what they hold, for a process that keeps the index's texts
// (hundreds of megabytes) for its whole life: by default the allocator raises its thresholds each
// time a large block is freed (reading or writing a shard frees several megabytes), after which
// every thread's heap may keep that much again unused and resident. Fixing the thresholds at
// their defaults keeps large blocks in their own mappings and gives free heap tops back.
void keep_heaps_compact();

}  // namespace brenlo::search
