// Release versions as the update check reads them: a Semantic Versioning 2.0.0 text, optionally
// led by any number of "v" or "V" characters, and the order that tells whether a published
// version is newer. The order is SemVer precedence plus a final tie-break on build metadata, so
// that a rebuild published as 0.1.0+2 still counts as newer than 0.1.0.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_error.h"

namespace brenlo {

struct ReleaseVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // identifiers after "-", in order
  std::vector<std::string> build;        // identifiers after "+", in order
};

// Strips every leading "v"/"V" and parses the rest strictly (three numbers without leading zeros,
// each fitting 64 bits; identifiers of [0-9A-Za-z-], never empty). On failure: invalid argument
// "版本号 <text as given> 不合法：<what the parser found>".
Result<ReleaseVersion> parse_release_version(std::string_view text);

// "major.minor.patch", then "-" and the pre-release identifiers, then "+" and the build
// identifiers, each list joined by ".".
std::string canonical_version(const ReleaseVersion& version);

// Numbers, then pre-release precedence (a release ranks above its pre-releases; digit-only
// identifiers numerically and below the others; a longer list wins a tie), then build metadata
// (none ranks lowest; digit-only identifiers by value, leading zeros ignored, a longer text winning
// at equal value; digit-only below the others; a longer list wins a tie). Equal only when both
// canonical texts are equal.
std::strong_ordering compare_release_versions(const ReleaseVersion& a, const ReleaseVersion& b);

}  // namespace brenlo
