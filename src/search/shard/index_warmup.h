// The start-up warm-up: brings the local index of the offline root up to date, notes first and
// mind maps second, starting no scope once more than 29 whole seconds have passed. The shards it
// changes are held in memory, where searches find them, and the maintenance thread writes them.
#pragma once

namespace brenlo::search {

// The warm-up itself, on the calling thread. Failures are dropped: a scope that fails does not
// stop the other.
void run_index_warmup();

}  // namespace brenlo::search
