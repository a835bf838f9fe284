// Bytes handed over in a sealed memory file: the sender's file is sealed as promised, and the
// receiver maps only a file so sealed and of the size it was told.
#include "platform/sealed_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

namespace brenlo {
namespace {

using std::string_view_literals::operator""sv;

// The `sv` suffix keeps the full 22 bytes. Made from a plain literal, the view would end before
// the NUL, after the nine bytes of "%PDF-1.7\n", and the tests would no longer show that binary
// contents survive.
constexpr std::string_view kBytes = "%PDF-1.7\n\0binary\xff tail"sv;

// Only a view of the mapped bytes: it must not be used after the mapping is gone.
std::string_view text_of(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// F_GETFL also returns status flags, so the access mode has to be masked out. O_RDONLY is zero on
// Linux and cannot be tested as a bit.
bool is_read_only(int fd) { return (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY; }

TEST(SealedMemory, TheFileHoldsTheBytesAndRefusesEveryChangeOfSizeOrContents) {
  auto file = sealed_memory_file("test", kBytes);
  ASSERT_TRUE(file) << file.error().message();
  const int fd = file->get();
  const int seals = ::fcntl(fd, F_GET_SEALS);
  for (const int seal : {F_SEAL_SHRINK, F_SEAL_GROW, F_SEAL_WRITE, F_SEAL_SEAL}) EXPECT_NE(seals & seal, 0) << seal;
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_TRUE(is_read_only(fd));

  // One byte longer than the contents, so that the count from pread also proves where the file
  // ends: a longer file would fill the extra byte.
  std::string read_back(kBytes.size() + 1, '?');
  EXPECT_EQ(::pread(fd, read_back.data(), read_back.size(), 0), static_cast<ssize_t>(kBytes.size()));
  EXPECT_EQ(read_back.substr(0, kBytes.size()), kBytes);
  // The descriptor is read-only, which is enough to make these calls fail. The seals therefore
  // need their own check above, since they also bind other descriptors of the same file.
  EXPECT_EQ(::pwrite(fd, "x", 1, 0), -1);
  EXPECT_EQ(::ftruncate(fd, 1), -1);
  EXPECT_EQ(::ftruncate(fd, 1 << 20), -1);
  EXPECT_EQ(::mmap(nullptr, kBytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
  EXPECT_EQ(::fcntl(fd, F_ADD_SEALS, 0), -1) << "no seal may be taken off or added";
}

TEST(SealedMemory, AMappingIsTheFilesBytes) {
  auto file = sealed_memory_file("test", kBytes);
  ASSERT_TRUE(file);
  auto mapping = map_sealed_memory(file->get(), kBytes.size());
  ASSERT_TRUE(mapping) << mapping.error().message();
  EXPECT_EQ(text_of(mapping->bytes()), kBytes);

  // mmap refuses a length of zero, so empty contents cannot simply be mapped; they must still
  // succeed and give an empty view.
  auto empty = sealed_memory_file("test", "");
  ASSERT_TRUE(empty);
  auto nothing = map_sealed_memory(empty->get(), 0);
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->bytes().empty());
}

// Filled block by block while its view is mapped, as a download fills a window's document: each
// block shows in the view, no write reaches past the length, and the write seal is still taken
// (a view that may write would make it fail), after which nothing more is written.
TEST(MemoryFile, IsFilledInPlaceUnderItsViewThenSealedAndShared) {
  // The size is fixed at creation and the contents start as zero bytes, which is what unwritten
  // parts show in the checks below.
  auto made = MemoryFile::create("test", kBytes.size());
  ASSERT_TRUE(made) << made.error().message();
  MemoryFile& file = *made;
  EXPECT_EQ(file.size(), kBytes.size());
  EXPECT_EQ(file.bytes(), std::string(kBytes.size(), '\0'));
  EXPECT_EQ(file.share().error(), std::make_error_code(std::errc::operation_not_permitted)) << "not sealed yet";

  // 22 bytes make two blocks of 11. write() answers an error code, so a false value means success.
  const std::size_t half = kBytes.size() / 2;
  ASSERT_FALSE(file.write(0, kBytes.substr(0, half)));
  EXPECT_EQ(file.bytes().substr(0, half), kBytes.substr(0, half));
  EXPECT_EQ(file.bytes().substr(half), std::string(kBytes.size() - half, '\0'));
  const std::error_code refused = std::make_error_code(std::errc::operation_not_permitted);
  // From offset 11 only 11 bytes are left, and this block has 12. The next call writes nothing but
  // starts at 23, past the end, and is refused for its offset alone.
  EXPECT_EQ(file.write(half, std::string(kBytes.size() - half + 1, 'x')), refused) << "one byte past the end";
  EXPECT_EQ(file.write(kBytes.size() + 1, ""), refused);
  EXPECT_EQ(file.bytes().substr(half), std::string(kBytes.size() - half, '\0')) << "a refused write writes nothing";
  ASSERT_FALSE(file.write(half, kBytes.substr(half)));
  EXPECT_EQ(file.bytes(), kBytes);

  ASSERT_FALSE(file.seal()) << "the view must not hold the write seal off";
  EXPECT_EQ(file.write(0, "x"), refused);
  EXPECT_EQ(file.bytes(), kBytes);
  // Sharing works only after seal(); the same call was refused above. The descriptor it gives is
  // read-only, although the file itself was filled through write().
  auto shared = file.share();
  ASSERT_TRUE(shared) << shared.error().message();
  EXPECT_TRUE(is_read_only(shared->get()));
  EXPECT_NE(::fcntl(shared->get(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(::fcntl(shared->get(), F_GET_SEALS) & F_SEAL_SEAL, 0);
  auto mapping = map_sealed_memory(shared->get(), kBytes.size());
  ASSERT_TRUE(mapping) << mapping.error().message();
  EXPECT_EQ(text_of(mapping->bytes()), kBytes);
}

// A descriptor made by the test, owned by it.
using MakeDescriptor = std::function<UniqueFd()>;

// Makes files with exactly the seals asked for, which sealed_memory_file cannot give.
// MFD_ALLOW_SEALING is needed because a memory file otherwise refuses new seals, and the bytes go
// in first because F_SEAL_WRITE would stop them.
UniqueFd memory_file_with_seals(int seals) {
  UniqueFd file(::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  EXPECT_EQ(::write(file.get(), kBytes.data(), kBytes.size()), static_cast<ssize_t>(kBytes.size()));
  if (seals != 0) {
    EXPECT_EQ(::fcntl(file.get(), F_ADD_SEALS, seals), 0);
  }
  return file;
}

// F_GET_SEALS fails with -1 on a pipe, and -1 has every bit set: a receiver that tested the seal
// bits without looking for the failure would take a pipe for a fully sealed file.
UniqueFd pipe_end() {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[1]);
  return UniqueFd(ends[0]);
}

// `length` is the size the receiver is told, which need not be the real one. `make` runs inside
// the loop, so each case has a fresh descriptor that stays open while it is mapped.
struct RefusedCase {
  const char* name;
  MakeDescriptor make;
  std::uint64_t length;
  std::errc error;
};

TEST(SealedMemory, TheReceiverRefusesAFileNotSealedOrOfAnotherSize) {
  const std::uint64_t size = kBytes.size();
  // A wrong size gives invalid_argument and a lacking seal operation_not_permitted. Shrinking
  // matters as much as writing: reading a mapped page beyond the new end of a file raises SIGBUS.
  // The pipe is told zero bytes, so even an empty length does not get past the seal check.
  const RefusedCase cases[] = {
      {"sealed, told one byte more", [] { return *sealed_memory_file("test", kBytes); }, size + 1, std::errc::invalid_argument},
      {"sealed, told one byte less", [] { return *sealed_memory_file("test", kBytes); }, size - 1, std::errc::invalid_argument},
      {"not sealed", [] { return memory_file_with_seals(0); }, size, std::errc::operation_not_permitted},
      {"open to writing", [] { return memory_file_with_seals(F_SEAL_SHRINK | F_SEAL_GROW); }, size,
       std::errc::operation_not_permitted},
      {"free to shrink", [] { return memory_file_with_seals(F_SEAL_GROW | F_SEAL_WRITE); }, size,
       std::errc::operation_not_permitted},
      {"a pipe", pipe_end, 0, std::errc::operation_not_permitted},
  };
  for (const RefusedCase& refused : cases) {
    SCOPED_TRACE(refused.name);
    const UniqueFd descriptor = refused.make();
    auto mapping = map_sealed_memory(descriptor.get(), refused.length);
    ASSERT_FALSE(mapping);
    EXPECT_EQ(mapping.error(), std::make_error_code(refused.error));
  }
}

}  // namespace
}  // namespace brenlo
