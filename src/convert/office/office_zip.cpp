/*
 * Opens a ZIP container in stages, each checked before the next: the source's size, the entry
 * count from the end record, then the sizes the directory declares. The entry readers build on one
 * another, from reading by index to reading by name to insisting that the name exists. Errors of
 * the ZIP layer become Other failures, while an exceeded limit keeps its name.
 */
#include "convert/office/office_zip.h"

#include <algorithm>

namespace brenlo::office {

namespace {

std::unexpected<Failure> from_app_error(const AppError& error) { return other_failure(error.message); }

OfficeResult<void> check_declared_sizes(const zip::ZipArchive& archive) {
  std::uint64_t total = 0;
  for (const zip::ZipEntry& entry : archive.entries) {
    if (entry.uncompressed_size > kLimits.max_entry_size) {
      return limit_exceeded("max_entry_size", entry.name + "：" +
                                                  over_limit_detail(entry.uncompressed_size, kLimits.max_entry_size));
    }
    // Small entries compress well whatever they hold; the ratio only matters for large ones.
    if (entry.uncompressed_size > (1u << 20) &&
        entry.uncompressed_size / std::max<std::uint64_t>(entry.compressed_size, 1) > kLimits.max_compression_ratio) {
      // The division truncates, and a stored size of 0 counts as 1. An entry of 10,485,760 bytes
      // stored in 50,000 gives 209 and is refused; stored in 52,500 it gives 199 and passes.
      return limit_exceeded("max_compression_ratio",
                            entry.name + "：" + std::to_string(entry.uncompressed_size) + " / " +
                                std::to_string(entry.compressed_size) + " 超过 " +
                                std::to_string(kLimits.max_compression_ratio) + " 倍");
    }
    // Tested after each addition, so the sum cannot overflow: it grows by at most 256 MiB past a
    // total that was within 1 GiB. Four entries of 256 MiB just fit.
    total += entry.uncompressed_size;
    if (total > kLimits.max_uncompressed_total) {
      return limit_exceeded("max_uncompressed_total", over_limit_detail(total, kLimits.max_uncompressed_total));
    }
  }
  return {};
}

}  // namespace

OfficeResult<zip::ZipArchive> open_office_zip(const std::string& path) {
  auto source = zip::open_zip_file(path);
  if (!source) return from_app_error(source.error());
  return read_office_zip(std::move(*source));
}

OfficeResult<zip::ZipArchive> read_office_zip(zip::ZipSource source) {
  if (source.size > kLimits.max_file_size) {
    return limit_exceeded("max_file_size", over_limit_detail(source.size, kLimits.max_file_size));
  }
  auto end = zip::read_zip_end(source);
  if (!end) return from_app_error(end.error());
  // The count is checked before the directory is read, so an excessive one costs no entry list.
  if (end->entry_count > kLimits.max_entries) {
    return limit_exceeded("max_entries", over_limit_detail(end->entry_count, kLimits.max_entries));
  }
  // The source moves into this call, so it must not be used below.
  auto archive = zip::read_zip_directory(std::move(source), *end);
  if (!archive) return from_app_error(archive.error());
  if (auto sizes = check_declared_sizes(*archive); !sizes) return std::unexpected(sizes.error());
  return std::move(*archive);
}

OfficeResult<std::string> read_office_entry(const zip::ZipArchive& archive, std::size_t index) {
  // The limit is passed again as the cap for decoding this entry.
  auto data = zip::read_zip_entry(archive, index, kLimits.max_entry_size);
  if (!data) return from_app_error(data.error());
  return std::move(*data);
}

OfficeResult<std::optional<std::string>> read_named_entry(const zip::ZipArchive& archive, std::string_view name) {
  const auto index = zip::find_zip_entry(archive, name);
  // Absence is a success holding an empty optional; the error side is kept for entries that exist
  // but cannot be read.
  if (!index) return std::optional<std::string>();
  auto data = read_office_entry(archive, *index);
  if (!data) return std::unexpected(data.error());
  return std::optional<std::string>(std::move(*data));
}

OfficeResult<std::string> read_required_entry(const zip::ZipArchive& archive, std::string_view name) {
  auto data = read_named_entry(archive, name);
  if (!data) return std::unexpected(data.error());
  // The outer result was checked above, so an empty optional here can only mean a missing entry.
  if (!*data) return other_failure("缺少 " + std::string(name));
  return std::move(**data);
}

}  // namespace brenlo::office
