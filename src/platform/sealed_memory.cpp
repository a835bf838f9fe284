/*
 * Puts bytes in an anonymous memory file, fixes its length, seals it and maps it for reading, for
 * both the sender and the receiver. The sender's order is create, write, seal, share: the write
 * seal ends writing, and sharing is refused until it is set. One file is held through two separate
 * opens, a writable one for filling and sealing and a read-only one for the view and the shared
 * copies. The receiver checks seals and size before it maps anything.
 */
#include "platform/sealed_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>

namespace brenlo {
namespace {

constexpr int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW;
constexpr int kContentSeals = kSizeSeals | F_SEAL_WRITE;

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code not_permitted() { return std::make_error_code(std::errc::operation_not_permitted); }

// F_GET_SEALS answers -1 for a descriptor without seal support. The sign test is needed because -1
// has every bit set and would pass the mask test. A file fresh from create() carries the two size
// seals but not the write seal, so it fails here.
bool has_content_seals(int fd) {
  const int seals = ::fcntl(fd, F_GET_SEALS);
  return seals >= 0 && (seals & kContentSeals) == kContentSeals;
}

// A second, read-only open of the memory file `fd`: a shared mapping of it can never write.
std::expected<UniqueFd, std::error_code> read_only_reopen(int fd) {
  // Opening through /proc gives a new open file description with its own access mode; a dup would
  // share the writable one.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  UniqueFd reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!reader) return std::unexpected(last_error());
  return reader;
}

}  // namespace

MemoryMapping::MemoryMapping(MemoryMapping&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MemoryMapping& MemoryMapping::operator=(MemoryMapping&& other) noexcept {
  if (this != &other) {
    // The temporary takes the old mapping and unmaps it at the end of this block.
    MemoryMapping gone(std::move(*this));
    address_ = std::exchange(other.address_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MemoryMapping::~MemoryMapping() {
  if (address_ != nullptr) ::munmap(const_cast<std::byte*>(address_), size_);
}

// `sharing` is MAP_SHARED or MAP_PRIVATE.
std::expected<MemoryMapping, std::error_code> map_memory(int fd, std::uint64_t length, int sharing) {
  // mmap refuses a length of 0, so an empty file gets an empty mapping, whose null address the
  // destructor skips.
  if (length == 0) return MemoryMapping();
  void* address = ::mmap(nullptr, length, PROT_READ, sharing, fd, 0);
  if (address == MAP_FAILED) return std::unexpected(last_error());
  return MemoryMapping(static_cast<std::byte*>(address), static_cast<std::size_t>(length));
}

std::expected<MemoryFile, std::error_code> MemoryFile::create(std::string_view name, std::uint64_t length) {
  UniqueFd file(::memfd_create(std::string(name).c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!file) return std::unexpected(last_error());
  // The length must be set before the seals, since F_SEAL_GROW would refuse to extend the new,
  // empty file.
  if (::ftruncate(file.get(), static_cast<off_t>(length)) != 0 || ::fcntl(file.get(), F_ADD_SEALS, kSizeSeals) != 0) {
    return std::unexpected(last_error());
  }
  auto reader = read_only_reopen(file.get());
  if (!reader) return std::unexpected(reader.error());
  auto view = map_memory(reader->get(), length, MAP_SHARED);
  if (!view) return std::unexpected(view.error());
  return MemoryFile(std::move(file), std::move(*reader), std::move(*view));
}

std::string_view MemoryFile::bytes() const {
  return {reinterpret_cast<const char*>(view_.bytes().data()), view_.bytes().size()};
}

std::error_code MemoryFile::write(std::uint64_t offset, std::string_view bytes) {
  // Subtracting instead of adding keeps a huge offset from wrapping round: with size 10 and offset
  // 8, 3 bytes exceed the 2 left and are refused.
  if (offset > size() || bytes.size() > size() - offset) return not_permitted();
  // pwrite may take fewer bytes than asked, so the rest goes out from the advanced offset.
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(file_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return {};
}

std::error_code MemoryFile::seal() {
  // F_SEAL_SEAL locks the set of seals, so a second call fails.
  if (::fcntl(file_.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SEAL) != 0) return last_error();
  return {};
}

std::expected<UniqueFd, std::error_code> MemoryFile::share() const {
  // Seals belong to the file, not the descriptor, so those set through file_ show through reader_.
  if (!has_content_seals(reader_.get())) return std::unexpected(not_permitted());
  UniqueFd copy(::fcntl(reader_.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy) return std::unexpected(last_error());
  return copy;
}

std::expected<MemoryFile, std::error_code> sealed_memory(std::string_view name, std::string_view bytes) {
  auto file = MemoryFile::create(name, bytes.size());
  if (!file) return std::unexpected(file.error());
  if (const std::error_code error = file->write(0, bytes)) return std::unexpected(error);
  if (const std::error_code error = file->seal()) return std::unexpected(error);
  return file;
}

std::expected<UniqueFd, std::error_code> sealed_memory_file(std::string_view name, std::string_view bytes) {
  auto file = sealed_memory(name, bytes);
  if (!file) return std::unexpected(file.error());
  // The shared descriptor keeps the file alive after the local owner closes its own.
  return file->share();
}

std::expected<MemoryMapping, std::error_code> map_sealed_memory(int fd, std::uint64_t length) {
  // Once the size seals are confirmed, the length cannot change between fstat and the mapping.
  if (!has_content_seals(fd)) return std::unexpected(not_permitted());
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::unexpected(last_error());
  if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) != length) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  return map_memory(fd, length, MAP_PRIVATE);
}

}  // namespace brenlo
