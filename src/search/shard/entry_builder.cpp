#include "search/shard/entry_builder.h"

#include <algorithm>

#include "lib/text.h"
#include "lib/timestamp.h"
#include "path_guard/contained_read.h"
#include "search/matcher/case_fold.h"
#include "search/matcher/lines.h"
#include "search/shard/shard_store.h"

namespace brenlo::search {

namespace {

ShardEntry entry_for(const IndexFileRecord& record, std::uint64_t size, std::uint64_t mtime) {
  ShardEntry entry;
  entry.path = record.path;
  entry.name = record.name;
  entry.relative_path = record.relative_path;
  entry.size = size;
  entry.mtime = mtime;
  return entry;
}

}  // namespace

ShardEntry build_indexed_entry(const IndexFileRecord& record, std::string text, std::uint64_t size,
                               std::uint64_t mtime) {
  ShardEntry entry = entry_for(record, size, mtime);
  entry.hash = fnv1a64(text);
  if (text.find('\r') == std::string::npos) {
    // Without carriage returns the joined lines are the text itself less its final terminator:
    // it is kept as read, which spares a copy and leaves no freed buffer between the texts held.
    entry.line_count = count_line_breaks(text, 0, text.size());
    if (!text.empty() && text.back() != '\n') ++entry.line_count;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    entry.text = std::move(text);
  } else {
    const std::vector<std::string_view> lines = split_lines(text);
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) joined += '\n';
      joined.append(lines[i]);
    }
    entry.text = std::move(joined);
    entry.line_count = lines.size();
  }
  entry.folds_as_ascii = folds_as_ascii(entry.text);
  return entry;
}

ShardEntry build_skipped_entry(const IndexFileRecord& record, std::uint64_t size, std::uint64_t mtime,
                               SkipKind kind, std::string reason) {
  ShardEntry entry = entry_for(record, size, mtime);
  entry.skipped = true;
  entry.limit_bytes = kPerFileCap;
  entry.placeholder = kind;
  entry.attempted_at = now_unix_seconds();
  entry.reason = std::move(reason);
  return entry;
}

namespace {

CappedRead failure(const std::error_code& error) {
  const bool permanent = error == std::errc::no_such_file_or_directory || error == std::errc::permission_denied ||
                         error == std::errc::operation_not_permitted;
  return {permanent ? CappedRead::Kind::Permanent : CappedRead::Kind::Transient, {}, error.message()};
}

}  // namespace

CappedRead read_file_capped(const std::filesystem::path& root, const std::filesystem::path& path, std::uint64_t cap) {
  CappedRead result;
  const std::error_code error = read_file_inside(root, path, result.text, cap);
  if (error == std::errc::file_too_large) return {CappedRead::Kind::TooLarge, {}, {}};
  if (error) return failure(error);
  if (!is_valid_utf8(result.text)) {
    return {CappedRead::Kind::Permanent, {}, "stream did not contain valid UTF-8"};
  }
  return result;
}

}  // namespace brenlo::search
