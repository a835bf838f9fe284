// Styles inherit from a parent style (a heading style's automatic variant, a "based on" style):
// a property a style leaves unset comes from its nearest ancestor that sets it. The walk stops
// after a fixed depth, so a damaged file whose styles name each other in a cycle still reads.
#pragma once

#include <optional>

namespace brenlo::office {

inline constexpr int kMaxStyleDepth = 16;

// The first value `own` gives along the chain from `style` through `parent_of`; nothing when no
// style of the chain (within kMaxStyleDepth steps) sets it. `parent_of` answers a pointer to the
// parent style or nullptr; `own` answers an optional value of the style itself.
template <typename Style, typename ParentOf, typename Own>
auto inherited(const Style* style, ParentOf parent_of, Own own) -> decltype(own(*style)) {
  for (int depth = 0; style != nullptr && depth < kMaxStyleDepth; ++depth) {
    if (auto value = own(*style)) return value;
    style = parent_of(*style);
  }
  return std::nullopt;
}

}  // namespace brenlo::office
