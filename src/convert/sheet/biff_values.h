// Values shared by the binary workbook formats (BIFF8 and BIFF12).
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

namespace brenlo::sheet {

// An RK number: a 30-bit integer or the high bits of a double, optionally divided by 100.
inline double rk_value(std::uint32_t rk) {
  const double value = (rk & 2) != 0 ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                                     : std::bit_cast<double>(std::uint64_t(rk & 0xFFFFFFFCu) << 32);
  return (rk & 1) != 0 ? value / 100 : value;
}

// The literal of a stored error code ("#DIV/0!" for 0x07); empty when unknown.
inline std::string_view error_literal(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return "";
  }
}

}  // namespace brenlo::sheet
