#include "platform/sealed_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/file_system.h"

namespace brenlo {
namespace {

constexpr int kContentSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<UniqueFd, std::error_code> sealed_memory_file(std::string_view name, std::string_view bytes) {
  UniqueFd file(::memfd_create(std::string(name).c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!file) return std::unexpected(last_error());
  if (const std::error_code error = write_all(file.get(), bytes)) return std::unexpected(error);
  if (::fcntl(file.get(), F_ADD_SEALS, kContentSeals | F_SEAL_SEAL) != 0) return std::unexpected(last_error());
  return file;
}

SealedMapping::SealedMapping(SealedMapping&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SealedMapping& SealedMapping::operator=(SealedMapping&& other) noexcept {
  if (this != &other) {
    SealedMapping gone(std::move(*this));
    address_ = std::exchange(other.address_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SealedMapping::~SealedMapping() {
  if (address_ != nullptr) ::munmap(const_cast<std::byte*>(address_), size_);
}

std::expected<SealedMapping, std::error_code> map_sealed_memory(int fd, std::uint64_t length) {
  const int seals = ::fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & kContentSeals) != kContentSeals) {
    return std::unexpected(std::make_error_code(std::errc::operation_not_permitted));
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::unexpected(last_error());
  if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) != length) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  if (length == 0) return SealedMapping();
  void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  if (address == MAP_FAILED) return std::unexpected(last_error());
  return SealedMapping(static_cast<std::byte*>(address), static_cast<std::size_t>(length));
}

}  // namespace brenlo
