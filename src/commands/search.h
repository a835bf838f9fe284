// The search command: run_search (argument `query`, a SearchQuery) answers a SearchResult.
#pragma once

namespace brenlo {

void bind_search_commands();

}  // namespace brenlo
