#include "search/shard/entry_builder.h"

#include <algorithm>
#include <optional>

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

namespace {

// The joined lines of a text, as an entry keeps them: the text itself less a final line feed, or,
// when carriage returns must be dropped, a text made anew. Without them, the scan of the text
// read gives the line count and the size of the lines' JSON as well.
struct JoinedLines {
  std::string_view as_read;  // when nothing needs dropping but the final line feed
  std::optional<std::string> rebuilt;
  std::uint64_t line_count = 0;
  std::optional<std::uint64_t> json_bytes;
};

JoinedLines join_lines(std::string_view text, const TextScan& scan) {
  JoinedLines joined;
  if (!scan.has_carriage_return) {
    const bool final_feed = !text.empty() && text.back() == '\n';
    joined.line_count = scan.line_feeds + (!text.empty() && !final_feed ? 1 : 0);
    if (final_feed) text.remove_suffix(1);
    joined.as_read = text;
    joined.json_bytes =
        lines_json_bytes(joined.line_count, text.size(), scan.line_feeds - (final_feed ? 1 : 0), scan.other_escape_bytes);
    return joined;
  }
  const std::vector<std::string_view> lines = split_lines(text);
  std::string rebuilt;
  rebuilt.reserve(text.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) rebuilt += '\n';
    rebuilt.append(lines[i]);
  }
  joined.rebuilt = std::move(rebuilt);
  joined.line_count = lines.size();
  return joined;
}

// The entry of `text` but for the text it keeps, which `keep` makes from the joined lines read in
// place.
template <typename Keep>
ShardEntry indexed_entry(const IndexFileRecord& record, std::string_view text, std::uint64_t size,
                         std::uint64_t mtime, Keep keep) {
  ShardEntry entry = entry_for(record, size, mtime);
  const TextScan scan = scan_text(text);
  entry.hash = scan.hash;
  JoinedLines joined = join_lines(text, scan);
  entry.line_count = joined.line_count;
  entry.text = joined.rebuilt ? SharedText(std::move(*joined.rebuilt)) : keep(joined.as_read);
  if (joined.json_bytes) entry.measured_json = ShardEntry::MeasuredJson{*joined.json_bytes, headings_json_bytes(entry)};
  entry.folds_as_ascii = folds_as_ascii(entry.text);
  return entry;
}

}  // namespace

ShardEntry build_indexed_entry(const IndexFileRecord& record, std::string text, std::uint64_t size,
                               std::uint64_t mtime) {
  // The text read is kept as the entry's own when its lines need no change: that spares a copy
  // and leaves no freed buffer between the texts held.
  return indexed_entry(record, text, size, mtime, [&text](std::string_view joined) {
    text.resize(joined.size());
    return SharedText(std::move(text));
  });
}

ShardEntry build_indexed_entry(const IndexFileRecord& record, std::string_view text, TextArena& arena,
                               std::uint64_t size, std::uint64_t mtime) {
  return indexed_entry(record, text, size, mtime, [&arena](std::string_view joined) { return arena.keep(joined); });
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

CappedRead read_file_capped(const std::filesystem::path& root, const std::filesystem::path& path, std::uint64_t cap,
                            std::string& text) {
  const std::error_code error = read_file_inside(root, path, text, cap);
  if (error == std::errc::file_too_large) return {CappedRead::Kind::TooLarge, {}, {}};
  if (error) return failure(error);
  if (!is_valid_utf8(text)) return {CappedRead::Kind::Permanent, {}, "stream did not contain valid UTF-8"};
  return {};
}

CappedRead read_file_capped(const std::filesystem::path& root, const std::filesystem::path& path, std::uint64_t cap) {
  std::string text;
  CappedRead result = read_file_capped(root, path, cap, text);
  if (result.kind == CappedRead::Kind::Text) result.text = std::move(text);
  return result;
}

}  // namespace brenlo::search
