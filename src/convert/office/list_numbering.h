// Numbers the items of a document's lists as a reader meets them, the same way for every word
// processor format: bulleted levels give "-", numbered levels count per list and level from the
// level's start value, a deeper level starts again after a shallower item, and a paragraph outside
// any list restarts them all.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace brenlo::office {

// How one level of a list shows its items.
struct ListLevelFormat {
  bool ordered = false;
  int start = 1;  // the number of the level's first item
};

class ListNumbering {
 public:
  // The marker of the next item of `list` at `level` (0-based; held to the nine levels lists have).
  std::string marker(const std::string& list, int level, ListLevelFormat format) {
    if (!format.ordered) return "-";
    auto& levels = counters_[list];
    const auto depth = static_cast<std::size_t>(std::clamp(level, 0, 8));
    levels.resize(depth + 1);  // forgets the deeper levels' counts
    std::optional<int>& number = levels[depth];
    number = number ? *number + 1 : format.start;
    return std::to_string(*number) + ".";
  }

  void restart() { counters_.clear(); }

 private:
  std::unordered_map<std::string, std::vector<std::optional<int>>> counters_;
};

}  // namespace brenlo::office
