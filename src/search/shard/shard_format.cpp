#include "search/shard/shard_format.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "lib/json_writer.h"
#include "lib/text.h"
#include "search/matcher/case_fold.h"
#include "search/matcher/headings.h"
#include "search/matcher/lines.h"
#include "search/shard/json_cursor.h"

namespace brenlo::search {

std::string_view skip_kind_name(SkipKind kind) {
  switch (kind) {
    case SkipKind::SizeLimit: return "size_limit";
    case SkipKind::Permanent: return "permanent";
    case SkipKind::Transient: return "transient";
  }
  return "size_limit";
}

namespace {

constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

// One pass over a text, sixteen bytes at a time: line feeds are summed, the other bytes that need
// escaping (rare in a note) are counted one by one, and, when asked, each block is hashed as well.
// The hash is a chain of one multiplication per byte that cannot be spread within a text; the
// block's comparisons run beside it for next to nothing, where a pass of their own would read
// the text again.
template <bool kHash>
TextScan scan_bytes(std::string_view text) {
  TextScan scan;
  scan.hash = kFnvBasis;
  const auto count_escape = [&](std::size_t i) {
    if (text[i] == '\r') scan.has_carriage_return = true;
    scan.other_escape_bytes += json_string_size(text.substr(i, 1)) - 3;
  };
  const auto hash_bytes = [&](std::size_t from, std::size_t to) {
    if constexpr (kHash) {
      for (std::size_t k = from; k < to; ++k) {
        scan.hash ^= static_cast<unsigned char>(text[k]);
        scan.hash *= kFnvPrime;
      }
    }
  };
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i last_control = _mm_set1_epi8(0x1f);
  std::size_t i = 0;
  while (i + 16 <= text.size()) {
    // Each byte of the running sum counts the line feeds at its place for up to 255 blocks.
    __m128i feed_sums = _mm_setzero_si128();
    for (int blocks = 0; blocks < 255 && i + 16 <= text.size(); ++blocks, i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      const __m128i feeds = _mm_cmpeq_epi8(block, line_feed);
      feed_sums = _mm_sub_epi8(feed_sums, feeds);
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(block, last_control), block);
      const __m128i escaped = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(block, quote),
                                                                 _mm_cmpeq_epi8(block, backslash)));
      if (_mm_movemask_epi8(_mm_andnot_si128(feeds, escaped)) != 0) {
        for (std::size_t k = i; k < i + 16; ++k) {
          if (text[k] != '\n') count_escape(k);
        }
      }
      hash_bytes(i, i + 16);
    }
    const __m128i halves = _mm_sad_epu8(feed_sums, _mm_setzero_si128());
    scan.line_feeds += static_cast<std::uint64_t>(_mm_cvtsi128_si32(halves));
    scan.line_feeds += static_cast<std::uint64_t>(_mm_extract_epi16(halves, 4));
  }
  for (; i < text.size(); ++i) {
    if (text[i] == '\n') ++scan.line_feeds;
    else count_escape(i);
  }
  hash_bytes(text.size() - text.size() % 16, text.size());
  return scan;
}

// The digits of the line numbers 1 to `lines`, each capped as written.
std::uint64_t line_number_digits(std::uint64_t lines) {
  std::uint64_t digits = 0;
  std::uint64_t first = 1;
  for (std::uint64_t width = 1; first <= lines; ++width, first *= 10) {
    const std::uint64_t last = std::min(lines, first * 10 - 1);
    digits += (last - first + 1) * std::min<std::uint64_t>(width, 10);  // capped numbers have ten digits
  }
  return digits;
}

}  // namespace

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = kFnvBasis;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

TextScan scan_text(std::string_view text) { return scan_bytes<true>(text); }

TextScan scan_text_escapes(std::string_view text) { return scan_bytes<false>(text); }

std::uint64_t lines_json_bytes(std::uint64_t line_count, std::uint64_t text_bytes, std::uint64_t line_feeds,
                               std::uint64_t other_escape_bytes) {
  if (line_count == 0) return 2;  // []
  // Every line but the last ends at the next line feed (past the last line feed, lines are
  // empty), so the lines' JSON strings hold the whole text but for the line feeds between them,
  // each line with its own quotes.
  const std::uint64_t between = std::min(line_feeds, line_count - 1);
  const std::uint64_t strings = text_bytes + line_feeds + other_escape_bytes - 2 * between + 2 * line_count;
  constexpr std::uint64_t kRecordFrame = std::string_view(R"({"line":,"text":})").size();
  return 2 + (line_count - 1) + line_count * kRecordFrame + line_number_digits(line_count) + strings;
}

unsigned shard_for_key(std::string_view key) {
  // Only the low six bits are kept, and those depend on the low eight bits of each step only.
  std::uint8_t hash = 0x25;
  for (const char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash = static_cast<std::uint8_t>(hash * 0xB3);
  }
  return hash & 63u;
}

std::string shard_file_name(unsigned n) {
  char name[32];
  std::snprintf(name, sizeof name, "shard-%02u.json", n);
  return name;
}

std::filesystem::path shard_dir_for(const std::filesystem::path& root, SearchScope scope) {
  return root / ".cache" / "brenlo-search" / "shards" / std::string(scope_name(scope));
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// Counts the bytes of a JSON text without keeping it: strings are measured where they are, and
// numbers written into one small buffer that is measured and reused.
struct ByteCounter {
  std::size_t bytes = 0;
  std::string scratch;

  ByteCounter& operator+=(char) {
    ++bytes;
    return *this;
  }
  ByteCounter& operator+=(std::string_view text) {
    bytes += text.size();
    return *this;
  }
};

// The writers below write into a std::string or a ByteCounter alike.
using brenlo::append_json_string;
using brenlo::append_json_u64;

void append_json_string(ByteCounter& out, std::string_view text) { out.bytes += json_string_size(text); }

void append_json_u64(ByteCounter& out, std::uint64_t value) {
  out.scratch.clear();
  append_json_u64(out.scratch, value);
  out.bytes += out.scratch.size();
}

template <typename Out>
void put_key(Out& out, std::string_view key) {
  out += '"';
  out += key;
  out += "\":";
}

std::uint32_t capped_line(std::uint64_t number) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(number, 4294967294ULL));
}

// The size of the "lines" array without walking the lines, which measuring a build's shards did
// for a fifth of its time: from the text's escapes, counted as it was read where it could be.
void put_lines(ByteCounter& out, const ShardEntry& entry) {
  if (entry.measured_json) {
    out.bytes += entry.measured_json->lines;
    return;
  }
  const TextScan scan = scan_text_escapes(entry.text);
  out.bytes += lines_json_bytes(entry.line_count, entry.text.size(), scan.line_feeds, scan.other_escape_bytes);
}

template <typename Out>
void put_lines(Out& out, const ShardEntry& entry) {
  out += '[';
  std::size_t start = 0;
  for (std::uint64_t i = 0; i < entry.line_count; ++i) {
    std::size_t end = entry.text.find('\n', start);
    if (end == std::string::npos || i + 1 == entry.line_count) end = entry.text.size();
    if (i > 0) out += ',';
    out += "{\"line\":";
    append_json_u64(out, capped_line(i + 1));
    out += ",\"text\":";
    append_json_string(out, std::string_view(entry.text).substr(start, end - start));
    out += '}';
    start = std::min(end + 1, entry.text.size());
  }
  out += ']';
}

// Calls visit(line_number, stack) for every heading line of the entry's text, with the stack of
// enclosing headings ending with it. A heading starts with "#": only the lines that do are looked
// at, found by that character rather than by walking every line.
template <typename Visit>
void for_each_heading(const ShardEntry& entry, Visit visit) {
  HeadingStack stack;
  const std::string_view text = entry.text;
  std::uint64_t line = 0;  // of the position counted up to
  std::size_t counted_up_to = 0;
  for (std::size_t hash = text.find('#'); hash != std::string_view::npos; hash = text.find('#', hash + 1)) {
    if (hash > 0 && text[hash - 1] != '\n') continue;
    line += count_line_breaks(text, counted_up_to, hash);
    counted_up_to = hash;
    if (line >= entry.line_count) return;
    const std::size_t end = std::min(text.find('\n', hash), text.size());
    if (const auto heading = parse_heading(text.substr(hash, end - hash))) {
      push_heading(stack, *heading);
      visit(capped_line(line + 1), stack);
    }
    hash = end;
  }
}

// The heading records are written straight from the running stack: no chain is copied.
template <typename Out>
void put_headings(Out& out, const ShardEntry& entry) {
  out += '[';
  bool first = true;
  for_each_heading(entry, [&](std::uint32_t line, const HeadingStack& stack) {
    if (!first) out += ',';
    first = false;
    out += "{\"line\":";
    append_json_u64(out, line);
    out += ",\"chain\":[";
    for (std::size_t k = 0; k < stack.size(); ++k) {
      if (k > 0) out += ',';
      append_json_string(out, stack[k].text);
    }
    out += "]}";
  });
  out += ']';
}

// The size of the "headings" array as measured when the entry was built, where it was.
void put_headings(ByteCounter& out, const ShardEntry& entry) {
  if (entry.measured_json) out.bytes += entry.measured_json->headings;
  else put_headings<ByteCounter>(out, entry);
}

template <typename Out>
void put_entry(Out& out, const ShardEntry& entry) {
  // The members in the order of the record; each writer appends one value.
  const auto text = [&](const std::string& value) { return [&out, &value] { append_json_string(out, value); }; };
  const auto number = [&](std::uint64_t value) { return [&out, value] { append_json_u64(out, value); }; };
  const std::pair<std::string_view, std::function<void()>> members[] = {
      {"path", text(entry.path)},
      {"name", text(entry.name)},
      {"relative_path", text(entry.relative_path)},
      {"size", number(entry.size)},
      {"mtime", number(entry.mtime)},
      {"hash", [&] { entry.hash ? append_json_u64(out, *entry.hash) : void(out += "null"); }},
      {"skipped", [&] { out += entry.skipped ? "true" : "false"; }},
      {"limit_bytes", number(entry.limit_bytes)},
      {"placeholder", [&] { append_json_string(out, skip_kind_name(entry.placeholder)); }},
      {"attempted_at", number(entry.attempted_at)},
      {"reason", text(entry.reason)},
      {"lines", [&] { put_lines(out, entry); }},
      {"headings", [&] { put_headings(out, entry); }},
  };
  out += '{';
  for (std::size_t i = 0; i < std::size(members); ++i) {
    if (i > 0) out += ',';
    put_key(out, members[i].first);
    members[i].second();
  }
  out += '}';
}

}  // namespace

namespace {

// The shard's members before its entries: up to and including the opening brace of "files".
template <typename Out>
void put_shard_head(Out& out, const ShardFile& shard) {
  out += '{';
  put_key(out, "version");
  append_json_u64(out, shard.version);
  out += ',';
  put_key(out, "root");
  append_json_string(out, shard.root);
  out += ',';
  put_key(out, "scope");
  append_json_string(out, shard.scope);
  out += ',';
  put_key(out, "id");
  append_json_u64(out, shard.id);
  out += ',';
  put_key(out, "files");
  out += '{';
}

template <typename Out>
void put_member(Out& out, std::string_view key, const ShardEntry& entry) {
  append_json_string(out, key);
  out += ':';
  put_entry(out, entry);
}

}  // namespace

std::string encode_shard(const ShardFile& shard) {
  std::string out;
  // Generous on purpose: room reserved and never written costs no memory, while a text that
  // outgrows its room is copied into one twice its size.
  std::size_t estimate = 128 + 2 * shard.root.size();
  for (const auto& [key, entry] : shard.files) {
    estimate += 2 * entry.text.size() + 48 * entry.line_count + 512;
  }
  out.reserve(estimate);
  put_shard_head(out, shard);
  bool first = true;
  for (const auto& [key, entry] : shard.files) {
    if (!first) out += ',';
    first = false;
    put_member(out, key, entry);
  }
  out += "}}";
  return out;
}

std::size_t encoded_shard_frame_size(const ShardFile& shard) {
  ByteCounter out;
  put_shard_head(out, shard);
  const std::size_t separators = shard.files.empty() ? 0 : shard.files.size() - 1;
  return out.bytes + separators + 2;
}

std::size_t encoded_shard_size(const ShardFile& shard) {
  std::size_t bytes = encoded_shard_frame_size(shard);
  for (const auto& [key, entry] : shard.files) bytes += encoded_member_size(key, entry);
  return bytes;
}

std::vector<HeadingRecord> entry_headings(const ShardEntry& entry) {
  std::vector<HeadingRecord> headings;
  for_each_heading(entry, [&](std::uint32_t line, const HeadingStack& stack) {
    headings.push_back({line, heading_chain(stack)});
  });
  return headings;
}

std::uint64_t headings_json_bytes(const ShardEntry& entry) {
  ByteCounter out;
  put_headings<ByteCounter>(out, entry);
  return out.bytes;
}

std::size_t encoded_member_size(std::string_view key, const ShardEntry& entry) {
  ByteCounter out;
  put_member(out, key, entry);
  return out.bytes;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

struct LineSpan {
  std::uint32_t line;
  std::size_t offset;
  std::size_t length;
};

constexpr std::size_t kKeptJoinBufferBytes = 1 << 20;

bool read_lines(JsonCursor& in, ShardEntry& entry) {
  thread_local std::vector<LineSpan> spans;
  // The texts are joined in a buffer each thread reuses, then copied once at their exact size:
  // a text grown in place would leave its outgrown buffers free between the texts the cache holds.
  thread_local std::string joined;
  spans.clear();
  joined.clear();
  bool ok = true;
  if (!in.begin_array()) return false;
  // The texts are joined as they come, in the hope that the records are in line order (the
  // program writes them so); only records out of order need a second pass.
  while (in.next_element(ok)) {
    if (!spans.empty()) joined += '\n';
    LineSpan span{0, joined.size(), 0};
    const bool read = read_json_record(in, {"line", "text"}, 0b11, [&](int field) {
      if (field == 0) return in.read_u32(span.line);
      return in.append_string(joined);
    });
    if (!read) return false;
    span.length = joined.size() - span.offset;
    spans.push_back(span);
  }
  if (!ok) return false;
  entry.line_count = spans.size();
  const auto by_line = [](const LineSpan& a, const LineSpan& b) { return a.line < b.line; };
  if (std::is_sorted(spans.begin(), spans.end(), by_line)) {
    entry.text = std::string(joined);
  } else {
    std::stable_sort(spans.begin(), spans.end(), by_line);
    std::string ordered;
    ordered.reserve(joined.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      if (i > 0) ordered += '\n';
      ordered.append(joined, spans[i].offset, spans[i].length);
    }
    entry.text = std::move(ordered);
  }
  // A thread keeps a buffer of ordinary size; one grown by a huge note is given back.
  if (joined.capacity() > kKeptJoinBufferBytes) std::string().swap(joined);
  return true;
}

bool read_strings(JsonCursor& in, std::vector<std::string>& out) {
  bool ok = true;
  if (!in.begin_array()) return false;
  std::string item;
  while (in.next_element(ok)) {
    if (!in.read_string(item)) return false;
    out.push_back(item);
  }
  return ok;
}

// Checks the headings by the strict rules; they are not kept (see ShardEntry).
bool read_headings(JsonCursor& in) {
  bool ok = true;
  if (!in.begin_array()) return false;
  while (in.next_element(ok)) {
    HeadingRecord heading;
    const bool read = read_json_record(in, {"line", "chain"}, 0b11, [&](int field) {
      return field == 0 ? in.read_u32(heading.line) : read_strings(in, heading.chain);
    });
    if (!read) return false;
  }
  return ok;
}

bool read_skip_kind(JsonCursor& in, SkipKind& kind) {
  std::string name;
  if (!in.read_string(name)) return false;
  for (SkipKind candidate : {SkipKind::SizeLimit, SkipKind::Permanent, SkipKind::Transient}) {
    if (name == skip_kind_name(candidate)) {
      kind = candidate;
      return true;
    }
  }
  return false;
}

bool read_entry(JsonCursor& in, ShardEntry& entry) {
  // path, name, relative_path, size, mtime, lines and headings are required.
  constexpr std::uint32_t kRequired = 0b1100000011111;
  const bool read = read_json_record(
      in,
      {"path", "name", "relative_path", "size", "mtime", "hash", "skipped", "limit_bytes", "placeholder",
       "attempted_at", "reason", "lines", "headings"},
      kRequired, [&](int field) {
        switch (field) {
          case 0: return in.read_string(entry.path);
          case 1: return in.read_string(entry.name);
          case 2: return in.read_string(entry.relative_path);
          case 3: return in.read_u64(entry.size);
          case 4: return in.read_u64(entry.mtime);
          case 5: {
            if (in.read_null()) {
              entry.hash.reset();
              return true;
            }
            std::uint64_t hash = 0;
            if (!in.read_u64(hash)) return false;
            entry.hash = hash;
            return true;
          }
          case 6: return in.read_bool(entry.skipped);
          case 7: return in.read_u64(entry.limit_bytes);
          case 8: return read_skip_kind(in, entry.placeholder);
          case 9: return in.read_u64(entry.attempted_at);
          case 10: return in.read_string(entry.reason);
          case 11: return read_lines(in, entry);
          case 12: return read_headings(in);
        }
        return false;
      });
  if (!read) return false;
  entry.folds_as_ascii = folds_as_ascii(entry.text);
  return true;
}

bool read_files(JsonCursor& in, std::unordered_map<std::string, ShardEntry>& files) {
  bool ok = true;
  if (!in.begin_object()) return false;
  std::string key;
  while (in.next_member(key, ok)) {
    ShardEntry entry;
    if (!read_entry(in, entry)) return false;
    files.insert_or_assign(key, std::move(entry));  // a later duplicate wins
  }
  return ok;
}

}  // namespace

std::optional<ShardFile> decode_shard(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  JsonCursor in(text);
  ShardFile shard;
  const bool read = read_json_record(in, {"version", "root", "scope", "id", "files"}, 0b11111, [&](int field) {
    switch (field) {
      case 0: return in.read_u32(shard.version);
      case 1: return in.read_string(shard.root);
      case 2: return in.read_string(shard.scope);
      case 3: return in.read_u64(shard.id);
      case 4:
        shard.files.clear();
        return read_files(in, shard.files);
    }
    return false;
  });
  if (!read || !in.at_end()) return std::nullopt;
  return shard;
}

}  // namespace brenlo::search
