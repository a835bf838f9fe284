// One lock per index of a root and scope, so that two writers of the same index files never
// interleave (each works from the files as it read them, and the last write would win). Made on
// first use and kept for the life of the process.
#pragma once

#include <mutex>
#include <string>

#include "search/search_types.h"

namespace brenlo::search {

enum class IndexFiles { Shards, TokenIndex };

std::mutex& index_write_lock(IndexFiles files, const std::string& root, SearchScope scope);

}  // namespace brenlo::search
