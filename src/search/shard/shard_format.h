// The shard files of the search index. The index of one root and one scope is 64 JSON files in
// <root>/.cache/brenlo-search/shards/<scope>/shard-NN.json; a file's entry lives in the shard
// shard_for_key(relative_path). A shard is written compact, keys in the order of the records
// below; the reader is strict (see decode_shard) and anything it refuses counts as no shard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "search/search_types.h"

namespace brenlo::search {

inline constexpr unsigned kShardCount = 64;
inline constexpr std::uint32_t kShardVersion = 1;
// The largest file text the index reads; a larger file is recorded as a size-limit skip.
inline constexpr std::uint64_t kPerFileCap = 33554432;
inline constexpr std::string_view kSizeLimitReason = "超过单文件体积门槛";

// Why a file could not be indexed, and so when it is tried again.
enum class SkipKind : std::uint8_t {
  SizeLimit = 0,  // larger than the cap: retried when its size or the cap changes
  Permanent = 1,  // retried when its size changes
  Transient = 2,  // retried after 300 s
};

std::string_view skip_kind_name(SkipKind kind);

// A heading of an entry's text as the shard file records it. The records are not kept in memory:
// they follow from the text (entry_headings) and are worked out when a shard is written.
struct HeadingRecord {
  std::uint32_t line = 0;           // 1-based
  std::vector<std::string> chain;   // enclosing headings, outermost first, ending with this one
};

// An entry's text, immutable and shared by every copy of the entry: a shard copied to change one
// note's entry keeps the other notes' texts where they are, rather than copying megabytes into
// fresh memory for every edit. The bytes are owned by a string of their own, or lie in a block
// that holds many texts (see TextArena) and lives as long as one of them is used.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text) {  // NOLINT
    auto owned = std::make_shared<const std::string>(std::move(text));
    const char* bytes = owned->data();
    size_ = owned->size();
    data_ = std::shared_ptr<const char>(std::move(owned), bytes);
  }
  // `bytes` lie in memory that `owner` keeps alive and nobody changes.
  SharedText(const std::shared_ptr<const void>& owner, std::string_view bytes)
      : data_(owner, bytes.data()), size_(bytes.size()) {}

  operator std::string_view() const { return {data_.get(), size_}; }  // NOLINT
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t find(char c, std::size_t start = 0) const { return std::string_view(*this).find(c, start); }

  friend bool operator==(const SharedText& a, std::string_view b) { return std::string_view(a) == b; }

 private:
  std::shared_ptr<const char> data_;
  std::size_t size_ = 0;
};

// One indexed (or skipped) file. The file's lines are kept joined: `text` holds the texts of the
// `line_count` lines in line order with "\n" between them (so "" with line_count 1 is one empty
// line), which is exactly the text the matcher searches. The file's "headings" are derived from
// it (entry_headings), so they are read and checked but not kept.
struct ShardEntry {
  std::string path;
  std::string name;
  std::string relative_path;
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;  // nanoseconds since 1970, 0 when unknown
  std::optional<std::uint64_t> hash;
  bool skipped = false;
  std::uint64_t limit_bytes = 0;
  SkipKind placeholder = SkipKind::SizeLimit;
  std::uint64_t attempted_at = 0;  // seconds since 1970
  std::string reason;
  SharedText text;
  std::uint64_t line_count = 0;
  bool folds_as_ascii = true;  // derived from `text` when built or read; not stored
  // The sizes of the JSON "lines" and "headings" arrays, when measured as the entry was built
  // (while its text was still in the processor's caches); not stored. Whoever changes `text` or
  // `line_count` of a built entry drops them.
  struct MeasuredJson {
    std::uint64_t lines = 0;
    std::uint64_t headings = 0;
  };
  std::optional<MeasuredJson> measured_json;
};

struct ShardFile {
  std::uint32_t version = kShardVersion;
  std::string root;
  std::string scope;
  std::uint64_t id = 0;
  std::unordered_map<std::string, ShardEntry> files;
};

// The headings of an entry's text: every line that is a heading, with its chain of enclosing
// headings (the line number capped at 4294967294).
std::vector<HeadingRecord> entry_headings(const ShardEntry& entry);

// FNV-1a 64 (offset basis 0xcbf29ce484222325, prime 0x100000001b3) of the bytes.
std::uint64_t fnv1a64(std::string_view bytes);

// What one pass over a text finds: its FNV-1a 64 hash, its line feeds, and the bytes that the JSON
// escapes of its other bytes add (a carriage return among them).
struct TextScan {
  std::uint64_t hash = 0;
  std::uint64_t line_feeds = 0;
  std::uint64_t other_escape_bytes = 0;
  bool has_carriage_return = false;
};
TextScan scan_text(std::string_view text);
// The same without the hash (`hash` is then the offset basis).
TextScan scan_text_escapes(std::string_view text);

// Bytes of the compact JSON "headings" array of the entry, found by walking its text.
std::uint64_t headings_json_bytes(const ShardEntry& entry);

// Bytes of the compact JSON "lines" array of an entry of `line_count` lines whose joined text has
// `text_bytes` bytes, `line_feeds` line feeds and `other_escape_bytes` (see TextScan).
std::uint64_t lines_json_bytes(std::uint64_t line_count, std::uint64_t text_bytes, std::uint64_t line_feeds,
                               std::uint64_t other_escape_bytes);

// The shard of an entry key: the low six bits of its FNV-1a 64 hash.
unsigned shard_for_key(std::string_view key);

// "shard-07.json".
std::string shard_file_name(unsigned n);

// The shard folder of a root and scope.
std::filesystem::path shard_dir_for(const std::filesystem::path& root, SearchScope scope);

// Compact JSON of the shard.
std::string encode_shard(const ShardFile& shard);

// Sizes of the compact JSON without making it: the whole shard (encode_shard(shard).size()); one
// member of "files" (key, colon and entry); the rest, which depends on the number of entries only:
// encoded_shard_size is the frame plus the size of every member.
std::size_t encoded_shard_size(const ShardFile& shard);
std::size_t encoded_member_size(std::string_view key, const ShardEntry& entry);
std::size_t encoded_shard_frame_size(const ShardFile& shard);

// Reads shard text by the strict rules: valid UTF-8, exactly one JSON value; every required key
// present and no known key twice in one record; unknown keys ignored; numbers unsigned integers in
// their range; a record may also be an array of its values in order. Later duplicates in "files"
// win. Nothing when any rule fails. The caller checks version, root, scope and id.
std::optional<ShardFile> decode_shard(std::string_view text);

}  // namespace brenlo::search
