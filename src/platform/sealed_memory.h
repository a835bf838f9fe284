// Bytes handed to another process in memory, without copying them through a socket: the sender
// puts them in an anonymous memory file and seals it, the receiver maps it. The seals forbid
// shrinking, growing and writing for as long as the file exists, so the receiver may trust the size
// it reads and map every byte of it: the file cannot shrink under the mapping, which would fault
// on access, nor change after it has been checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <system_error>

#include "platform/unique_fd.h"

namespace brenlo {

// A new anonymous memory file (close-on-exec) holding exactly `bytes`, sealed against shrinking,
// growing, writing and further sealing. `name` only labels it (in /proc). The error is the
// system's for the step that failed.
std::expected<UniqueFd, std::error_code> sealed_memory_file(std::string_view name, std::string_view bytes);

// A private, read-only mapping of a sealed memory file. Unmapped when the owner goes; a mapping
// of 0 bytes holds no memory.
class SealedMapping {
 public:
  SealedMapping() = default;
  SealedMapping(SealedMapping&& other) noexcept;
  SealedMapping& operator=(SealedMapping&& other) noexcept;
  SealedMapping(const SealedMapping&) = delete;
  SealedMapping& operator=(const SealedMapping&) = delete;
  ~SealedMapping();

  std::span<const std::byte> bytes() const { return {address_, size_}; }

 private:
  friend std::expected<SealedMapping, std::error_code> map_sealed_memory(int fd, std::uint64_t length);
  SealedMapping(const std::byte* address, std::size_t size) : address_(address), size_(size) {}

  const std::byte* address_ = nullptr;
  std::size_t size_ = 0;
};

// Maps the memory file `fd` (which stays the caller's) after checking that it carries the seals
// sealed_memory_file sets (std::errc::operation_not_permitted otherwise, also for a descriptor that
// cannot be sealed: a pipe, a regular file) and that its size is `length`
// (std::errc::invalid_argument otherwise).
std::expected<SealedMapping, std::error_code> map_sealed_memory(int fd, std::uint64_t length);

}  // namespace brenlo
