// The search service: one run_search request from the query to the answer. It resolves the
// target first (the offline root, or the active remote project in online mode; a target error
// wins over a query error), normalizes the query, lists the scope's files and takes one route:
// names only for the path and file fields, the index route for the text fields with the default
// per-file limit (32 MiB), the direct scan below it. A remote project's index is a local copy
// under the application's data folder; when that folder cannot be made, its files are scanned.
#pragma once

#include "lib/app_error.h"
#include "search/service/search_query.h"
#include "search/service/search_result.h"

namespace brenlo::search {

// Runs on the calling (blocking-pool) thread.
Result<SearchResult> run_search_blocking(const SearchQuery& query);

}  // namespace brenlo::search
