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
#include <utility>

#include "platform/unique_fd.h"

namespace brenlo {

// A read-only mapping of a memory file. Unmapped when the owner goes; a mapping of 0 bytes holds
// no memory.
class MemoryMapping {
 public:
  MemoryMapping() = default;
  MemoryMapping(MemoryMapping&& other) noexcept;
  MemoryMapping& operator=(MemoryMapping&& other) noexcept;
  MemoryMapping(const MemoryMapping&) = delete;
  MemoryMapping& operator=(const MemoryMapping&) = delete;
  ~MemoryMapping();

  std::span<const std::byte> bytes() const { return {address_, size_}; }

 private:
  friend std::expected<MemoryMapping, std::error_code> map_memory(int fd, std::uint64_t length, int sharing);
  MemoryMapping(const std::byte* address, std::size_t size) : address_(address), size_(size) {}

  const std::byte* address_ = nullptr;
  std::size_t size_ = 0;
};

// An anonymous memory file whose length is fixed when it is made, filled in place and then sealed:
// the sender's side when the bytes arrive over time (a download) and readers want them before the
// last one has come. It is sealed against shrinking and growing from the start, so that its view
// can never fault. Bytes go in through the descriptor, never through a writable mapping, and come
// out through a shared view mapped from a read-only descriptor: a mapping that may write, even one
// only readable, would make the write seal fail. Each byte shows in the view once written.
// One thread writes; any thread may read bytes already written, and share the file once sealed.
class MemoryFile {
 public:
  // A file of `length` bytes (zeros until written; their memory is taken as they are written),
  // close-on-exec. `name` only labels it (in /proc). The error is the system's for the step that
  // failed.
  static std::expected<MemoryFile, std::error_code> create(std::string_view name, std::uint64_t length);

  std::uint64_t size() const { return view_.bytes().size(); }

  // Every byte of the file, as written so far.
  std::string_view bytes() const;

  // Writes `bytes` at `offset`. Fails (operation_not_permitted) once sealed, and for bytes beyond
  // the file's length, writing nothing of them.
  std::error_code write(std::uint64_t offset, std::string_view bytes);

  // Seals the file against writing and further sealing: its content is final.
  std::error_code seal();

  // A new read-only descriptor of the sealed file (close-on-exec), as map_sealed_memory takes it;
  // operation_not_permitted before seal().
  std::expected<UniqueFd, std::error_code> share() const;

 private:
  MemoryFile(UniqueFd file, UniqueFd reader, MemoryMapping view)
      : file_(std::move(file)), reader_(std::move(reader)), view_(std::move(view)) {}

  UniqueFd file_;    // open to writing: what write() goes through and seal() seals
  UniqueFd reader_;  // read-only: what the view maps and share() duplicates
  MemoryMapping view_;
};

// A new MemoryFile holding exactly `bytes`, sealed. `name` only labels it (in /proc). The error is
// the system's for the step that failed.
std::expected<MemoryFile, std::error_code> sealed_memory(std::string_view name, std::string_view bytes);

// sealed_memory's file as another process takes it: a read-only, close-on-exec descriptor of a
// memory file sealed against shrinking, growing, writing and further sealing.
std::expected<UniqueFd, std::error_code> sealed_memory_file(std::string_view name, std::string_view bytes);

// Maps the memory file `fd` (which stays the caller's) privately, after checking that it carries
// the seals sealed_memory_file sets (std::errc::operation_not_permitted otherwise, also for a
// descriptor that cannot be sealed: a pipe, a regular file) and that its size is `length`
// (std::errc::invalid_argument otherwise).
std::expected<MemoryMapping, std::error_code> map_sealed_memory(int fd, std::uint64_t length);

}  // namespace brenlo
