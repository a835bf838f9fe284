// A reader of ZIP archives (the container of EPUB and of the office formats), from a file or from
// memory. It reads the central directory (ZIP64 included), checks each entry's local header, and
// decodes entry data stored, deflated, Deflate64, bzip2, LZMA, XZ or zstd. Encrypted entries
// (ZipCrypto, WinZip AES, strong encryption) are recognised and refused: no caller has a password.
//
// Opening is two steps so that a caller can refuse an archive by its entry count before the
// directory is parsed: read_zip_end, then read_zip_directory.
//
// Decoding never produces more than the entry's declared size plus one byte: data that decodes to
// more or less than the central directory says, or whose CRC-32 differs, is an error. A caller
// checks the declared sizes against its limits; the limits then hold on the bytes produced.
//
// Error texts are the reader's own, written to follow a caller's message after "：".
// Every function is safe to call from several threads on the same archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/app_error.h"

namespace brenlo::zip {

struct ZipFile;  // an open file descriptor, closed with the last copy of its source

// Where an archive's bytes come from; copies share the open file or the buffer.
struct ZipSource {
  std::shared_ptr<const ZipFile> file;
  std::shared_ptr<const std::string> memory;
  std::uint64_t size = 0;
};

// Opens a file for reading; the error text is the system's.
Result<ZipSource> open_zip_file(const std::filesystem::path& path);
ZipSource zip_source_from_memory(std::string bytes);

// Reads exactly out.size() bytes at `offset`; reading past the end is an error.
Result<void> read_zip_bytes(const ZipSource& source, std::uint64_t offset, std::span<std::uint8_t> out);

// What the end-of-central-directory record (or its ZIP64 form) says.
struct ZipEnd {
  std::uint64_t entry_count = 0;
  std::uint64_t directory_offset = 0;
  std::uint64_t directory_size = 0;
};

// Finds the end record within the last 64 KiB + 22 bytes. Refuses split archives and a directory
// that does not lie inside the source.
Result<ZipEnd> read_zip_end(const ZipSource& source);

enum class ZipEncryption : std::uint8_t { None, ZipCrypto, WinZipAes, Strong };

// One entry of the central directory, sizes and offset resolved through the ZIP64 extra field.
struct ZipEntry {
  std::string name;  // UTF-8: as stored when valid UTF-8, otherwise decoded from code page 437
  std::vector<std::uint8_t> raw_name;  // the stored bytes, compared with the local header
  std::uint16_t method = 0;  // as stored; 99 for WinZip AES
  std::uint16_t flags = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
  ZipEncryption encryption = ZipEncryption::None;
};

struct ZipArchive {
  ZipSource source;
  std::vector<ZipEntry> entries;  // in directory order
  std::unordered_map<std::string, std::size_t> index_by_name;  // first entry of each name
  std::uint64_t data_end = 0;  // entry data lies before the central directory
};

// Parses the central directory that `end` describes. The caller has checked end.entry_count
// against its own limit; memory is bounded by the directory's size in any case.
Result<ZipArchive> read_zip_directory(ZipSource source, const ZipEnd& end);

std::optional<std::size_t> find_zip_entry(const ZipArchive& archive, std::string_view name);

// Checks that an entry can be read without decoding it: not encrypted, a method this reader
// decodes, a sound local header that agrees with the directory, data inside the archive.
Result<void> check_zip_entry(const ZipArchive& archive, std::size_t index);

// The decoded data of an entry. Fails before decoding when the declared size exceeds `max_bytes`;
// fails when the data does not decode to exactly the declared size or its CRC-32 differs.
Result<std::string> read_zip_entry(const ZipArchive& archive, std::size_t index, std::uint64_t max_bytes);

}  // namespace brenlo::zip
