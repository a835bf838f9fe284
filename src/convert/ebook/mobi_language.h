// English names of the languages a MOBI header declares.
#pragma once

#include <cstdint>
#include <string_view>

namespace brenlo {

// The name of the main language of a MOBI locale field (its low byte, a Windows primary language
// id): "English", "Chinese"...; "Neutral" for 0, the value of a book that declares none, and
// "Unknown" for an id outside the table.
std::string_view mobi_language_name(std::uint32_t locale);

}  // namespace brenlo
