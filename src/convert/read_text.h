// Reading a whole file as UTF-8 text, with a size cap so that a huge source cannot exhaust memory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace brenlo {

// The cap for text sources read whole (plain text, Org): 64 MiB.
inline constexpr std::uintmax_t kMaxTextSourceBytes = std::uintmax_t(64) << 20;

struct TextReadError {
  enum class Kind { Io, TooLarge, NotUtf8 };
  Kind kind = Kind::Io;
  std::string message;  // the system's error text, or ours for the size and UTF-8 checks
};

// The file's bytes when they are at most `max_bytes` long and valid UTF-8 (a leading byte-order
// mark is kept as it is).
std::expected<std::string, TextReadError> read_utf8_file(const std::filesystem::path& path,
                                                         std::uintmax_t max_bytes);

}  // namespace brenlo
