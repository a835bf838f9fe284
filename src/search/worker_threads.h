// Scoped worker threads of one search or index update: started together, joined before the
// caller goes on.
#pragma once

#include <cstddef>
#include <functional>

#include "lib/app_error.h"

namespace brenlo::search {

// Processors capped at `cap` (4 when the count is unknown), then at `items`, and at least 1.
unsigned worker_count(std::size_t items, unsigned cap = 8);

// Runs body(k) for k = 0 .. count-1, each on its own thread (a single one on the calling thread),
// and joins them all. A body that
// throws loses only its own work. When a thread cannot be started, the started ones are joined
// and the error is "搜索线程异常退出：<cause>".
Result<void> run_workers(unsigned count, const std::function<void(unsigned)>& body);

}  // namespace brenlo::search
