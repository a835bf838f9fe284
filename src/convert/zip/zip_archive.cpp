#include "convert/zip/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "convert/zip/zip_decoders.h"
#include "convert/zip/zip_entry_name.h"
#include "platform/file_system.h"
#include "platform/unique_fd.h"

namespace brenlo::zip {

struct ZipFile {
  UniqueFd fd;
};

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kFlagEncrypted = 1 << 0;
constexpr std::uint16_t kFlagStrongEncryption = 1 << 6;
constexpr std::uint32_t kZip64Marker32 = 0xFFFFFFFF;
constexpr std::uint16_t kZip64Marker16 = 0xFFFF;

// Little-endian fields of a byte range; reading past its end is reported, never performed.
struct FieldReader {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
  bool overrun = false;

  std::uint64_t take(std::size_t width) {
    if (position + width > bytes.size()) {
      overrun = true;
      position = bytes.size();
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{bytes[position + i]} << (8 * i);
    position += width;
    return value;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint64_t u64() { return take(8); }
  std::span<const std::uint8_t> span(std::size_t n) {
    if (position + n > bytes.size()) {
      overrun = true;
      position = bytes.size();
      return {};
    }
    const auto part = bytes.subspan(position, n);
    position += n;
    return part;
  }
};

Result<std::vector<std::uint8_t>> read_block(const ZipSource& source, std::uint64_t offset, std::size_t size) {
  std::vector<std::uint8_t> block(size);
  if (auto read = read_zip_bytes(source, offset, block); !read) return std::unexpected(read.error());
  return block;
}

// Position of the end record: the last signature whose record, comment included, fits the tail.
std::optional<std::size_t> find_end_record(std::span<const std::uint8_t> tail) {
  if (tail.size() < kEndSize) return std::nullopt;
  for (std::size_t pos = tail.size() - kEndSize + 1; pos-- > 0;) {
    FieldReader fields{tail.subspan(pos)};
    if (fields.u32() != kEndSignature) continue;
    fields.span(16);
    if (pos + kEndSize + fields.u16() <= tail.size()) return pos;
  }
  return std::nullopt;
}

Result<ZipEnd> read_zip64_end(const ZipSource& source, std::span<const std::uint8_t> locator) {
  FieldReader fields{locator};
  fields.u32();
  const std::uint32_t end_disk = fields.u32();
  const std::uint64_t end_offset = fields.u64();
  const std::uint32_t disks = fields.u32();
  if (end_disk != 0 || disks > 1) return fail(internal_error("不支持分卷 ZIP 归档"));
  auto record = read_block(source, end_offset, kZip64EndSize);
  if (!record) return fail(internal_error("ZIP64 结尾记录损坏"));
  FieldReader end{*record};
  if (end.u32() != kZip64EndSignature) return fail(internal_error("ZIP64 结尾记录损坏"));
  end.span(12);
  const std::uint32_t disk = end.u32();
  const std::uint32_t directory_disk = end.u32();
  const std::uint64_t entries_on_disk = end.u64();
  ZipEnd result{end.u64(), 0, 0};
  result.directory_size = end.u64();
  result.directory_offset = end.u64();
  if (disk != 0 || directory_disk != 0 || entries_on_disk != result.entry_count) {
    return fail(internal_error("不支持分卷 ZIP 归档"));
  }
  return result;
}

// Replaces the 32-bit fields that hold the ZIP64 marker with the values of the ZIP64 extra field,
// in the order the format gives them.
bool apply_zip64_extra(std::span<const std::uint8_t> extra, ZipEntry& entry, std::uint32_t disk) {
  FieldReader fields{extra};
  while (fields.position + 4 <= extra.size()) {
    const std::uint16_t id = fields.u16();
    const std::uint16_t size = fields.u16();
    auto data = fields.span(size);
    if (fields.overrun) return false;
    if (id != kZip64ExtraId) continue;
    FieldReader values{data};
    if (entry.uncompressed_size == kZip64Marker32) entry.uncompressed_size = values.u64();
    if (entry.compressed_size == kZip64Marker32) entry.compressed_size = values.u64();
    if (entry.local_header_offset == kZip64Marker32) entry.local_header_offset = values.u64();
    if (disk == kZip64Marker16) disk = values.u32();
    return !values.overrun && disk == 0;
  }
  return entry.uncompressed_size != kZip64Marker32 && entry.compressed_size != kZip64Marker32 &&
         entry.local_header_offset != kZip64Marker32 && disk == 0;
}

ZipEncryption encryption_of(std::uint16_t flags, std::uint16_t method) {
  if (method == kMethodWinZipAes) return ZipEncryption::WinZipAes;
  if ((flags & kFlagEncrypted) == 0) return ZipEncryption::None;
  return (flags & kFlagStrongEncryption) != 0 ? ZipEncryption::Strong : ZipEncryption::ZipCrypto;
}

Result<ZipEntry> parse_directory_entry(FieldReader& fields) {
  if (fields.u32() != kDirectorySignature) return fail(internal_error("中央目录损坏"));
  ZipEntry entry;
  fields.u16();  // version made by
  fields.u16();  // version needed
  entry.flags = fields.u16();
  entry.method = fields.u16();
  fields.u32();  // modification time and date
  entry.crc32 = fields.u32();
  entry.compressed_size = fields.u32();
  entry.uncompressed_size = fields.u32();
  const std::uint16_t name_size = fields.u16();
  const std::uint16_t extra_size = fields.u16();
  const std::uint16_t comment_size = fields.u16();
  const std::uint16_t disk = fields.u16();
  fields.u16();  // internal attributes
  fields.u32();  // external attributes
  entry.local_header_offset = fields.u32();
  const auto name = fields.span(name_size);
  const auto extra = fields.span(extra_size);
  fields.span(comment_size);
  if (fields.overrun) return fail(internal_error("中央目录损坏"));
  if (!apply_zip64_extra(extra, entry, disk)) return fail(internal_error("中央目录的 ZIP64 信息损坏"));
  entry.raw_name.assign(name.begin(), name.end());
  entry.name = decode_zip_entry_name(name);
  entry.encryption = encryption_of(entry.flags, entry.method);
  return entry;
}

AppError entry_error(const ZipEntry& entry, const std::string& what) {
  return internal_error("条目 '" + entry.name + "' " + what);
}

std::string_view encryption_name(ZipEncryption encryption) {
  switch (encryption) {
    case ZipEncryption::ZipCrypto: return "ZipCrypto";
    case ZipEncryption::WinZipAes: return "WinZip AES";
    case ZipEncryption::Strong: return "强加密";
    case ZipEncryption::None: break;
  }
  return "";
}

// Checks the entry and returns the offset of its compressed data.
Result<std::uint64_t> locate_entry_data(const ZipArchive& archive, std::size_t index) {
  if (index >= archive.entries.size()) return fail(internal_error("没有第 " + std::to_string(index) + " 个条目"));
  const ZipEntry& entry = archive.entries[index];
  if (entry.encryption != ZipEncryption::None) {
    return fail(entry_error(entry, "已加密（" + std::string(encryption_name(entry.encryption)) +
                                       "），不支持读取带密码的条目"));
  }
  if (!is_supported_zip_method(entry.method)) {
    return fail(entry_error(entry, "使用了不支持的压缩方法 " + std::to_string(entry.method)));
  }
  const auto broken = [&] { return fail(entry_error(entry, "的本地文件头损坏")); };
  if (entry.local_header_offset >= archive.data_end) return broken();
  auto header = read_block(archive.source, entry.local_header_offset, kLocalHeaderSize);
  if (!header) return broken();
  FieldReader fields{*header};
  if (fields.u32() != kLocalSignature) return broken();
  fields.u16();  // version needed
  const std::uint16_t flags = fields.u16();
  const std::uint16_t method = fields.u16();
  fields.span(16);  // time, date, CRC and sizes: the directory's are the ones used
  const std::uint16_t name_size = fields.u16();
  const std::uint16_t extra_size = fields.u16();
  auto name = read_block(archive.source, entry.local_header_offset + kLocalHeaderSize, name_size);
  if (!name) return broken();
  if (method != entry.method || *name != entry.raw_name) {
    return fail(entry_error(entry, "的本地文件头与中央目录不一致"));
  }
  if (encryption_of(flags, method) != ZipEncryption::None) {
    return fail(entry_error(entry, "已加密，不支持读取带密码的条目"));
  }
  const std::uint64_t data_offset = entry.local_header_offset + kLocalHeaderSize + name_size + extra_size;
  if (data_offset > archive.data_end || entry.compressed_size > archive.data_end - data_offset) {
    return fail(entry_error(entry, "的数据超出归档范围"));
  }
  return data_offset;
}

}  // namespace

Result<ZipSource> open_zip_file(const std::filesystem::path& path) {
  auto opened = open_for_reading(path);
  if (!opened) return fail(internal_error(opened.error().message()));
  auto file = std::make_shared<ZipFile>(std::move(*opened));
  const auto info = open_file_info(file->fd.get());
  if (!info) return fail(internal_error(info.error().message()));
  if (info->kind != FileKind::Regular) return fail(internal_error("不是普通文件"));
  return ZipSource{std::move(file), nullptr, info->size};
}

ZipSource zip_source_from_memory(std::string bytes) {
  auto memory = std::make_shared<const std::string>(std::move(bytes));
  const std::uint64_t size = memory->size();
  return ZipSource{nullptr, std::move(memory), size};
}

Result<void> read_zip_bytes(const ZipSource& source, std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > source.size || out.size() > source.size - offset) return fail(internal_error("ZIP 数据意外结束"));
  if (out.empty()) return {};  // an empty span may have no storage at all, not even for memcpy
  if (source.memory) {
    std::memcpy(out.data(), source.memory->data() + offset, out.size());
    return {};
  }
  std::size_t done = 0;
  while (done < out.size()) {
    const auto n = read_some_at(source.file->fd.get(), out.subspan(done), offset + done);
    if (!n) return fail(internal_error("读取 ZIP 数据失败：" + n.error().message()));
    if (*n == 0) return fail(internal_error("ZIP 数据意外结束"));
    done += *n;
  }
  return {};
}

Result<ZipEnd> read_zip_end(const ZipSource& source) {
  const std::size_t tail_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(source.size, kEndSize + kMaxCommentSize));
  const std::uint64_t tail_offset = source.size - tail_size;
  auto tail = read_block(source, tail_offset, tail_size);
  if (!tail) return std::unexpected(tail.error());
  const auto found = find_end_record(*tail);
  if (!found) return fail(internal_error("不是 ZIP 文件：找不到中央目录的结尾记录"));
  const std::uint64_t end_position = tail_offset + *found;

  ZipEnd end;
  if (*found >= kZip64LocatorSize &&
      FieldReader{std::span(*tail).subspan(*found - kZip64LocatorSize)}.u32() == kZip64LocatorSignature) {
    auto zip64 = read_zip64_end(source, std::span(*tail).subspan(*found - kZip64LocatorSize, kZip64LocatorSize));
    if (!zip64) return zip64;
    end = *zip64;
  } else {
    FieldReader fields{std::span(*tail).subspan(*found)};
    fields.u32();
    const std::uint16_t disk = fields.u16();
    const std::uint16_t directory_disk = fields.u16();
    const std::uint16_t entries_on_disk = fields.u16();
    end.entry_count = fields.u16();
    end.directory_size = fields.u32();
    end.directory_offset = fields.u32();
    if (disk != 0 || directory_disk != 0 || entries_on_disk != end.entry_count) {
      return fail(internal_error("不支持分卷 ZIP 归档"));
    }
  }
  if (end.directory_offset > end_position || end.directory_size > end_position - end.directory_offset ||
      end.entry_count > end.directory_size / kDirectoryEntrySize) {
    return fail(internal_error("中央目录的位置或大小不正确"));
  }
  return end;
}

Result<ZipArchive> read_zip_directory(ZipSource source, const ZipEnd& end) {
  auto directory = read_block(source, end.directory_offset, static_cast<std::size_t>(end.directory_size));
  if (!directory) return std::unexpected(directory.error());
  ZipArchive archive;
  archive.data_end = end.directory_offset;
  archive.entries.reserve(static_cast<std::size_t>(end.entry_count));
  FieldReader fields{*directory};
  for (std::uint64_t i = 0; i < end.entry_count; ++i) {
    auto entry = parse_directory_entry(fields);
    if (!entry) {
      return fail(internal_error(entry.error().message + "（第 " + std::to_string(i) + " 个条目）"));
    }
    archive.index_by_name.try_emplace(entry->name, archive.entries.size());
    archive.entries.push_back(std::move(*entry));
  }
  archive.source = std::move(source);
  return archive;
}

std::optional<std::size_t> find_zip_entry(const ZipArchive& archive, std::string_view name) {
  const auto it = archive.index_by_name.find(std::string(name));
  if (it == archive.index_by_name.end()) return std::nullopt;
  return it->second;
}

Result<void> check_zip_entry(const ZipArchive& archive, std::size_t index) {
  auto located = locate_entry_data(archive, index);
  if (!located) return std::unexpected(located.error());
  return {};
}

Result<std::string> read_zip_entry(const ZipArchive& archive, std::size_t index, std::uint64_t max_bytes) {
  auto data_offset = locate_entry_data(archive, index);
  if (!data_offset) return std::unexpected(data_offset.error());
  const ZipEntry& entry = archive.entries[index];
  if (entry.uncompressed_size > max_bytes ||
      entry.uncompressed_size >= std::numeric_limits<std::size_t>::max()) {
    return fail(entry_error(entry, "声明的大小 " + std::to_string(entry.uncompressed_size) +
                                       " 字节超过读取上限 " + std::to_string(max_bytes) + " 字节"));
  }
  const auto expected = static_cast<std::size_t>(entry.uncompressed_size);
  CompressedInput input{&archive.source, *data_offset, entry.compressed_size, {}};
  DecodedOutput output;
  output.bytes.resize(expected + 1);
  if (auto decoded = decode_zip_data(entry.method, input, output); !decoded) {
    return fail(entry_error(entry, "解压失败：" + decoded.error().message));
  }
  if (output.produced > expected) {
    return fail(entry_error(entry, "解压后的数据多于声明的 " + std::to_string(expected) + " 字节，已停止解压"));
  }
  if (output.produced < expected) {
    return fail(entry_error(entry, "解压后只有 " + std::to_string(output.produced) + " 字节，少于声明的 " +
                                       std::to_string(expected) + " 字节"));
  }
  output.bytes.resize(expected);
  const auto* data = reinterpret_cast<const Bytef*>(output.bytes.data());
  if (static_cast<std::uint32_t>(crc32_z(0, data, expected)) != entry.crc32) {
    return fail(entry_error(entry, "的 CRC 校验失败"));
  }
  return std::move(output.bytes);
}

}  // namespace brenlo::zip
