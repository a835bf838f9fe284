// One numbered page of a chat prompt, as the answer may cite it: the number of its block in the
// context (1 for the first), the page title, its path relative to the repository root and a short
// excerpt (at most 160 characters, followed by "…" when cut).
#pragma once

#include <cstdint>
#include <string>

#include "lib/json.h"

namespace brenlo {

struct Citation {
  std::uint64_t n = 0;
  std::string title;
  std::string relative_path;
  std::string excerpt;

  bool operator==(const Citation&) const = default;
};

// {"n", "title", "relative_path", "excerpt"}, in that order.
Json to_json(const Citation& citation);

}  // namespace brenlo
