// Turning a file into a shard entry: an indexed entry carries the file's lines (joined) and
// heading chains; a skipped entry records why the file could not be indexed, and when.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "search/search_types.h"
#include "search/shard/shard_format.h"
#include "search/shard/text_arena.h"

namespace brenlo::search {

// Headings are found on every line (front matter and code included); each records the chain of
// titles of the running stack. The text is taken over as the entry's own when its lines need no
// change.
ShardEntry build_indexed_entry(const IndexFileRecord& record, std::string text, std::uint64_t size,
                               std::uint64_t mtime);
// The same entry, its text kept in `arena` (a copy: `text` may be reused once this returns).
ShardEntry build_indexed_entry(const IndexFileRecord& record, std::string_view text, TextArena& arena,
                               std::uint64_t size, std::uint64_t mtime);

// `limit_bytes` is the per-file cap, `attempted_at` now.
ShardEntry build_skipped_entry(const IndexFileRecord& record, std::uint64_t size, std::uint64_t mtime,
                               SkipKind kind, std::string reason);

// Reading a file's text for the index or a scan.
struct CappedRead {
  enum class Kind { Text, TooLarge, Permanent, Transient };
  Kind kind = Kind::Text;
  std::string text;     // for Text
  std::string message;  // for the failures
};

// The text of the listed file `path`, below `root`, when it is at most `cap` bytes (checked before
// reading) and valid UTF-8. It is read as the lister lists it: a link leading out of the root is
// a forbidden file, and no link swapped in after the listing is followed out of it. A missing or
// forbidden file and text that is not UTF-8 are permanent failures; others transient.
CappedRead read_file_capped(const std::filesystem::path& root, const std::filesystem::path& path, std::uint64_t cap);
// The same read into `text`, whose capacity it reuses; the answer's own text stays empty. `text`
// holds the text only when the answer is Text.
CappedRead read_file_capped(const std::filesystem::path& root, const std::filesystem::path& path, std::uint64_t cap,
                            std::string& text);

}  // namespace brenlo::search
