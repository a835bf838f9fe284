// The ZIP reader on any bytes: the end record, the central directory, and every entry checked
// and read under a cap.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/zip/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brenlo::zip;
  const ZipSource source = zip_source_from_memory(std::string(reinterpret_cast<const char*>(data), size));
  const auto end = read_zip_end(source);
  if (!end) return 0;
  const auto archive = read_zip_directory(source, *end);
  if (!archive) return 0;
  constexpr std::uint64_t kCap = 1 << 20;
  for (std::size_t i = 0; i < archive->entries.size(); ++i) {
    (void)check_zip_entry(*archive, i);
    const auto read = read_zip_entry(*archive, i, kCap);
    if (read && read->size() > kCap) std::abort();
    (void)find_zip_entry(*archive, archive->entries[i].name);
  }
  return 0;
}
