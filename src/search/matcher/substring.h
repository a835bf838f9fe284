// Substring search over raw bytes, exact or ignoring the case of ASCII letters. The needle of the
// case-insensitive search is given folded (ASCII letters in lower case); bytes that are not ASCII
// letters must match exactly.
#pragma once

#include <cstddef>
#include <string_view>

namespace brenlo::search {

inline constexpr std::size_t kNotFound = std::string_view::npos;

// Position of the first occurrence of `needle` in `haystack` at or after `from`, or kNotFound.
// An empty needle is found at `from`.
std::size_t find_exact(std::string_view haystack, std::string_view needle, std::size_t from = 0);

// As find_exact, but an upper-case ASCII letter of the haystack also matches its lower-case form
// in the needle.
std::size_t find_ascii_nocase(std::string_view haystack, std::string_view needle,
                              std::size_t from = 0);

}  // namespace brenlo::search
