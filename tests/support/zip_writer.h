// A small ZIP writer for tests: entries are written exactly as given (method, stored bytes,
// declared sizes, CRC, flags), so that a test can build archives that lie about themselves.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brenlo::testing {

struct RawZipEntry {
  std::string name;
  std::uint16_t method = 0;
  std::string stored;  // the bytes as they lie in the archive (already compressed)
  std::uint32_t crc32 = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint16_t flags = 0;
};

inline std::uint32_t crc32_of(std::string_view data) {
  return static_cast<std::uint32_t>(
      ::crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

// Raw deflate (no zlib header), as ZIP method 8 stores it.
inline std::string raw_deflate(std::string_view data, int level = Z_DEFAULT_COMPRESSION) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

enum class DeflateWrapper { Raw, Zlib };  // Raw: as ZIP stores it; Zlib: as PDF's FlateDecode

// A deflate stream of `prefix`, then `unit` repeated `count` times, then `suffix`, made in a
// moment however large it inflates: `unit` is compressed once into a self-contained block (a full
// flush drops the history) whose bytes are then repeated, about 1 KB per MiB of zeros. In the zlib
// wrapper only the closing checksum does not match the data, which the readers under test ignore.
inline std::string repeated_deflate(const std::string& prefix, const std::string& unit, std::size_t count,
                                    const std::string& suffix, DeflateWrapper wrapper) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, wrapper == DeflateWrapper::Raw ? -MAX_WBITS : MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  const auto compress = [&](const std::string& input, int flush) {
    std::string out(deflateBound(&z, input.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  std::string stream = compress(prefix, Z_FULL_FLUSH);
  const std::string block = compress(unit, Z_FULL_FLUSH);
  stream.reserve(stream.size() + block.size() * count + suffix.size() + 64);
  for (std::size_t i = 0; i < count; ++i) stream += block;
  stream += compress(suffix, Z_FINISH);
  deflateEnd(&z);
  return stream;
}

inline RawZipEntry stored_entry(std::string name, std::string_view content) {
  return {std::move(name), 0, std::string(content), crc32_of(content), content.size(), 0};
}

inline RawZipEntry deflated_entry(std::string name, std::string_view content) {
  return {std::move(name), 8, raw_deflate(content), crc32_of(content), content.size(), 0};
}

namespace zip_writer_detail {
inline void put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
}  // namespace zip_writer_detail

// The archive: local headers with data, the central directory and the end record. With `zip64`
// every size and offset of the directory goes through the ZIP64 extra field and the ZIP64 end
// record, as archives over 4 GiB have them.
inline std::string build_zip(const std::vector<RawZipEntry>& entries, bool zip64 = false) {
  using zip_writer_detail::put;
  std::string out;
  std::vector<std::uint64_t> offsets;
  for (const RawZipEntry& e : entries) {
    offsets.push_back(out.size());
    put(out, 0x04034b50, 4);
    put(out, 20, 2);
    put(out, e.flags, 2);
    put(out, e.method, 2);
    put(out, 0, 4);
    put(out, e.crc32, 4);
    put(out, e.stored.size(), 4);
    put(out, e.uncompressed_size, 4);
    put(out, e.name.size(), 2);
    put(out, 0, 2);
    out += e.name;
    out += e.stored;
  }
  const std::uint64_t directory_offset = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RawZipEntry& e = entries[i];
    put(out, 0x02014b50, 4);
    put(out, zip64 ? 45 : 20, 2);
    put(out, zip64 ? 45 : 20, 2);
    put(out, e.flags, 2);
    put(out, e.method, 2);
    put(out, 0, 4);
    put(out, e.crc32, 4);
    put(out, zip64 ? 0xFFFFFFFF : e.stored.size(), 4);
    put(out, zip64 ? 0xFFFFFFFF : e.uncompressed_size, 4);
    put(out, e.name.size(), 2);
    put(out, zip64 ? 28 : 0, 2);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, 0, 4);
    put(out, zip64 ? 0xFFFFFFFF : offsets[i], 4);
    out += e.name;
    if (zip64) {
      put(out, 0x0001, 2);
      put(out, 24, 2);
      put(out, e.uncompressed_size, 8);
      put(out, e.stored.size(), 8);
      put(out, offsets[i], 8);
    }
  }
  const std::uint64_t directory_size = out.size() - directory_offset;
  if (zip64) {
    const std::uint64_t end64_offset = out.size();
    put(out, 0x06064b50, 4);
    put(out, 44, 8);
    put(out, 45, 2);
    put(out, 45, 2);
    put(out, 0, 4);
    put(out, 0, 4);
    put(out, entries.size(), 8);
    put(out, entries.size(), 8);
    put(out, directory_size, 8);
    put(out, directory_offset, 8);
    put(out, 0x07064b50, 4);
    put(out, 0, 4);
    put(out, end64_offset, 8);
    put(out, 1, 4);
  }
  put(out, 0x06054b50, 4);
  put(out, 0, 2);
  put(out, 0, 2);
  put(out, zip64 ? 0xFFFF : entries.size(), 2);
  put(out, zip64 ? 0xFFFF : entries.size(), 2);
  put(out, zip64 ? 0xFFFFFFFF : directory_size, 4);
  put(out, zip64 ? 0xFFFFFFFF : directory_offset, 4);
  put(out, 0, 2);
  return out;
}

}  // namespace brenlo::testing
