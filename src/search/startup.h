// The search subsystem's part of the application's start-up, as the shell's setup calls it:
//   start_search_services(app)  once, on the main thread: sets the heap policy below, creates the
//                               index registry (which starts the maintenance thread), lets it
//                               refresh remote projects' index copies, and makes
//                               notify_index_rebuild emit the event "search-index-rebuild" to
//                               every window;
//   run_index_warmup()          on the warm-up thread, when the splash window exists; returns when
//                               the warm-up has ended (index_warmup.h);
// and its part of the end, once the program has no more requests to answer:
//   write_held_shards_before_exit()
#pragma once

#include <chrono>

#include "ai_state/app_context.h"
#include "search/shard/index_warmup.h"

namespace brenlo::search {

void start_search_services(AppContext& app);

// How long a program that ends waits for the index's held shards to reach the disk.
inline constexpr std::chrono::milliseconds kExitWriteBudget = std::chrono::seconds(10);

// Writes the shards that searches changed in memory and the maintenance thread has not written yet
// (write_held_shards), so that the index on disk holds what the program's searches built. Returns
// true once they are written, or false when `budget` ran out first (a store whose update is still
// running is written only after it): the writing goes on in the background, and what the process
// then cuts short costs a second indexing of those notes at the next search, never a wrong answer.
// Never call it while holding a store's write lock.
bool write_held_shards_before_exit(std::chrono::milliseconds budget = kExitWriteBudget);

// Keeps the process's heaps close to what they hold, for a process that keeps the index's texts
// (hundreds of megabytes) for its whole life: by default the allocator raises its thresholds each
// time a large block is freed (reading or writing a shard frees several megabytes), after which
// every thread's heap may keep that much again unused and resident. Fixing the thresholds at
// their defaults keeps large blocks in their own mappings and gives free heap tops back.
void keep_heaps_compact();

}  // namespace brenlo::search
