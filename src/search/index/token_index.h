// The token index of a local root and scope: which files hold which tokens (tokenizer.h), kept in
// <cache_dir>/brenlo-search/index-v1-<scope>.json and refreshed by file stamps on every use. It
// narrows the direct scan to the files that can match: a file is a candidate when, for every token
// of the keyword, it holds a token containing it. Since a matching line holds every keyword
// token inside one of its own tokens, no file the matcher would match is ever left out; files the
// index could not read stay candidates, for the scan to read or count as skipped.
//
// The index is a cache: an unusable file is rebuilt, and failures to read or write it are silent.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "search/search_types.h"

namespace brenlo::search {

// The listed files, in listing order, that may hold the keyword. A keyword without tokens gives
// every listed file and leaves the index alone. Never fails.
std::vector<IndexFileRecord> load_or_build_token_index(const std::filesystem::path& cache_dir,
                                                       const std::string& root, SearchScope scope,
                                                       std::string_view keyword,
                                                       const std::vector<IndexFileRecord>& listed);

// The index file of a scope under a cache folder.
std::filesystem::path token_index_path(const std::filesystem::path& cache_dir, SearchScope scope);

}  // namespace brenlo::search
