// Little-endian fields of the binary office formats, read from a byte view. A field that runs
// past the end reads as 0, so a truncated record cannot read outside its data.
#pragma once

#include <cstdint>
#include <string_view>

namespace brenlo::office {

inline std::uint16_t le16(std::string_view data, std::size_t at) {
  if (at > data.size() || data.size() - at < 2) return 0;
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(data[at]) | static_cast<std::uint8_t>(data[at + 1]) << 8);
}

inline std::uint32_t le32(std::string_view data, std::size_t at) {
  if (at > data.size() || data.size() - at < 4) return 0;
  return le16(data, at) | std::uint32_t(le16(data, at + 2)) << 16;
}

}  // namespace brenlo::office
