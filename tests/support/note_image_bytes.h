// The bytes of an image the route opened, read whole as the page would read them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "commands/vault_images.h"
#include "platform/file_system.h"

namespace brenlo::testing {

inline std::string note_image_bytes(const NoteImage& image) {
  std::string bytes(image.size, '\0');
  std::size_t total = 0;
  while (total < bytes.size()) {
    const auto got = read_some_at(image.file.get(),
                                  std::span(reinterpret_cast<std::uint8_t*>(bytes.data()) + total, bytes.size() - total),
                                  total);
    if (!got || *got == 0) break;
    total += *got;
  }
  bytes.resize(total);
  return bytes;
}

}  // namespace brenlo::testing
