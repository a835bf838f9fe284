// Numbers the items of a document's lists as a reader meets them, the same way for every word
// processor format: bulleted levels give "-", numbered levels count per list and level, a deeper
// level starts again after a shallower item, and a paragraph outside any list restarts them all.
#pragma once

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace brenlo::office {

class ListNumbering {
 public:
  // The marker of the next item of `list` at `level` (0-based; held to the nine levels lists have).
  std::string marker(const std::string& list, int level, bool ordered) {
    if (!ordered) return "-";
    auto& levels = counters_[list];
    const auto depth = static_cast<std::size_t>(std::clamp(level, 0, 8));
    levels.resize(depth + 1);  // forgets the deeper levels' counts
    return std::to_string(++levels[depth]) + ".";
  }

  void restart() { counters_.clear(); }

 private:
  std::unordered_map<std::string, std::vector<int>> counters_;
};

}  // namespace brenlo::office
