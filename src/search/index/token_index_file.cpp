/*
 * Turns the token index into JSON text and back. Encoding writes the keys by hand in a fixed
 * order, with generic helpers for arrays and maps; decoding mirrors it with helpers that pull
 * values from a cursor, and passes any failure up as false until the whole result becomes empty.
 * Only the form is judged here: the version, root and scope are read but not compared with what
 * the caller wants.
 */
#include "search/index/token_index_file.h"

#include "lib/json_writer.h"
#include "lib/text.h"
#include "search/shard/json_cursor.h"

namespace brenlo::search {
namespace {

// Entries come out in the map's iteration order, which is unspecified for the unordered maps used
// here, so equal indexes may give different texts.
template <typename Map, typename PutValue>
void put_map(std::string& out, const Map& map, PutValue put_value) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, key);
    out += ':';
    put_value(value);
  }
  out += '}';
}

template <typename Item, typename PutItem>
void put_array(std::string& out, const std::vector<Item>& items, PutItem put_item) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    put_item(items[i]);
  }
  out += ']';
}

// The loop ends at the closing bracket and on malformed input alike; `ok` tells the two apart. On
// failure `items` may hold the elements read so far, so the caller must discard it.
template <typename Item, typename ReadItem>
bool read_array(JsonCursor& in, std::vector<Item>& items, ReadItem read_item) {
  bool ok = true;
  if (!in.begin_array()) return false;
  while (in.next_element(ok)) {
    Item item{};
    if (!read_item(item)) return false;
    items.push_back(std::move(item));
  }
  return ok;
}

template <typename Map, typename ReadValue>
bool read_map(JsonCursor& in, Map& map, ReadValue read_value) {
  bool ok = true;
  if (!in.begin_object()) return false;
  std::string key;
  while (in.next_member(key, ok)) {
    typename Map::mapped_type value{};
    if (!read_value(value)) return false;
    // Should a key arrive twice, the later value replaces the earlier one.
    map.insert_or_assign(key, std::move(value));
  }
  return ok;
}

bool read_stamp(JsonCursor& in, TokenStamp& stamp) {
  return read_json_record(in, {"size", "mtime"}, 0b11,
                          [&](int field) { return in.read_u64(field == 0 ? stamp.size : stamp.mtime); });
}

}  // namespace

// A new field needs four changes that agree: its key here, and its name, its mask bit and its case
// in decode_token_index.
std::string encode_token_index(const TokenIndexFile& index) {
  std::string out;
  out += "{\"version\":";
  append_json_u64(out, index.version);
  out += ",\"root\":";
  append_json_string(out, index.root);
  out += ",\"scope\":";
  append_json_string(out, index.scope);
  out += ",\"paths\":";
  put_array(out, index.paths, [&](const std::string& path) { append_json_string(out, path); });
  out += ",\"stamps\":";
  put_map(out, index.stamps, [&](const TokenStamp& stamp) {
    out += "{\"size\":";
    append_json_u64(out, stamp.size);
    out += ",\"mtime\":";
    append_json_u64(out, stamp.mtime);
    out += '}';
  });
  out += ",\"file_tokens\":";
  put_map(out, index.file_tokens, [&](const std::vector<std::string>& tokens) {
    put_array(out, tokens, [&](const std::string& token) { append_json_string(out, token); });
  });
  out += ",\"postings\":";
  put_map(out, index.postings, [&](const std::vector<std::uint64_t>& postings) {
    put_array(out, postings, [&](std::uint64_t posting) { append_json_u64(out, posting); });
  });
  out += '}';
  return out;
}

std::optional<TokenIndexFile> decode_token_index(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  JsonCursor in(text);
  TokenIndexFile index;
  const auto read_string = [&](std::string& value) { return in.read_string(value); };
  const auto read_u64 = [&](std::uint64_t& value) { return in.read_u64(value); };
  const bool read = read_json_record(
      in, {"version", "root", "scope", "paths", "stamps", "file_tokens", "postings"}, 0b1111111, [&](int field) {
        // The case numbers are positions in the list of names above, so reordering that list means
        // renumbering the cases.
        switch (field) {
          case 0: return in.read_u32(index.version);
          case 1: return in.read_string(index.root);
          case 2: return in.read_string(index.scope);
          case 3: return read_array(in, index.paths, read_string);
          case 4: return read_map(in, index.stamps, [&](TokenStamp& stamp) { return read_stamp(in, stamp); });
          case 5:
            return read_map(in, index.file_tokens,
                            [&](std::vector<std::string>& tokens) { return read_array(in, tokens, read_string); });
          case 6:
            return read_map(in, index.postings,
                            [&](std::vector<std::uint64_t>& postings) { return read_array(in, postings, read_u64); });
        }
        return false;
      });
  // Text left over after the closing brace also makes the file unusable.
  if (!read || !in.at_end()) return std::nullopt;
  return index;
}

}  // namespace brenlo::search
