// The analysis cache of a vault: one compact JSON file, .cache/brenlo-analysis/analysis-v1.json
// inside the vault, holding the last computed analysis with the root text and a fingerprint of
// the vault's listing (names, sizes, modification seconds) and the version of the analysis rules.
// The stored analysis is valid while all three match. Reading never fails (a bad file is simply no cache); writing replaces the file
// atomically and its failures are ignored, leaving any older file as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "lib/json.h"
#include "path_guard/file_listing.h"

namespace brenlo::analysis {

// The most listed note files a cached analysis takes on.
inline constexpr std::uint64_t kMaxCachedVaultFiles = 5000;

// <root>/.cache/brenlo-analysis/analysis-v1.json
std::filesystem::path analysis_cache_path(std::string_view root);

// FNV-1a 64 over each entry's relative path, decimal size and modification stamp, in order.
std::uint64_t listing_fingerprint(const FileListing& listing);

// The stored analysis when the file holds the current rules' version, exactly this root and this
// fingerprint.
std::optional<Json> read_cached_analysis(const std::filesystem::path& cache_file, std::string_view root,
                                         std::uint64_t fingerprint);

// Stores the analysis, given as its compact JSON text, creating the cache folders. Failures are
// ignored, and nothing is written when either cache folder is a symbolic link.
void write_cached_analysis(const std::filesystem::path& cache_file, std::string_view root, std::uint64_t file_count,
                           std::uint64_t fingerprint, std::string_view result_text);

}  // namespace brenlo::analysis
