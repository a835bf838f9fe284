// Text builders for tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brenlo::testing {

// `piece` written `times` times in a row.
inline std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text.append(piece);
  return text;
}

}  // namespace brenlo::testing
