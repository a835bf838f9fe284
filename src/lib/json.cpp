/*
 * Converts between JSON text and values, and words the messages of typed readers. Each function
 * here that parses a text scans it for nesting first, without recursion, because freeing a very
 * deep value recurses; only then does the parser see it. The text then either becomes a value
 * through build_json or goes to CompactWriter, which writes its output as the parser's events
 * arrive. A refused text comes back as nullopt, with a message where the caller can take one.
 */
#include "lib/json.h"

#include "lib/json_tree.h"
#include "lib/json_writer.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace brenlo {

// Indent -1 keeps the text on one line, and false leaves non-ASCII characters unescaped. The
// replace handler must be passed, since the library's default throws on invalid UTF-8.
std::string dump_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

namespace {

// How a JSON value is named in a reader's message.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // Goes through dump_compact because a plain dump() would throw on invalid UTF-8 while the
    // error message is being made; numbers are plain ASCII and carry no such risk.
    case Json::value_t::string: return "string " + dump_compact(value);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace

std::string invalid_json_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::string invalid_json_value(const Json& value, std::string_view expected) {
  return "invalid value: " + describe(value) + ", expected " + std::string(expected);
}

namespace {

// The offset of the first "[" or "{" that opens a level beyond kMaxJsonDepth, if any.
std::optional<std::size_t> too_deep_at(std::string_view text) {
  std::size_t depth = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '"') {
      // Past the closing quote; an escaped character never closes the string.
      for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
        if (text[pos] == '\\') ++pos;
      }
    } else if (c == '[' || c == '{') {
      // With the limit at 127, a text of 128 "[" is refused at offset 127, the first bracket too
      // many.
      if (++depth > kMaxJsonDepth) return pos;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A stray closer at depth 0 never gets here: the unsigned count would wrap and look too
      // deep. The parser refuses such a text afterwards.
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string json_line_and_column(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const auto line = 1 + std::ranges::count(before, '\n');
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column = before.size() - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::optional<std::string> json_nesting_error(std::string_view text) {
  const auto deep = too_deep_at(text);
  if (!deep) return std::nullopt;
  return "recursion limit exceeded" + json_line_and_column(text, *deep);
}

std::optional<Json> parse_json(std::string_view text, std::string* error) {
  if (auto nesting = json_nesting_error(text)) {
    if (error != nullptr) *error = std::move(*nesting);
    return std::nullopt;
  }
  auto value = build_json(text);
  if (value) return std::move(*value);
  if (error != nullptr) *error = std::move(value.error().message);
  return std::nullopt;
}

std::optional<Json> parse_json_refusing_repeated_keys(std::string_view text, int repeats_allowed_at) {
  if (json_nesting_error(text)) return std::nullopt;
  // With allowed_at 1, {"a":1,"a":2} reads as {"a":2} while {"b":{"a":1,"a":2}} is refused. The
  // default 0 exempts no object, since an open object is at depth 1 or more.
  auto value = build_json(text, {.refuse = true, .allowed_at = repeats_allowed_at});
  if (!value) return std::nullopt;
  return std::move(*value);
}

namespace {

// Writes each event of the reader as compact JSON text.
class CompactWriter {
 public:
  CompactWriter(std::string& out, JsonTopMembers* top_members) : out_(out), top_members_(top_members) {}

  bool null() { return scalar(Json::value_t::null, "null"); }
  bool boolean(bool value) { return scalar(Json::value_t::boolean, value ? "true" : "false"); }
  bool number_integer(Json::number_integer_t value) {
    return scalar(Json::value_t::number_integer, std::to_string(value));
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    return scalar(Json::value_t::number_unsigned, std::to_string(value));
  }
  // Written as the library writes the value it read, not as the text spelt it ("1E2" is "100.0").
  bool number_float(Json::number_float_t value, const std::string&) {
    return scalar(Json::value_t::number_float, Json(value).dump());
  }
  bool string(std::string& value) {
    begin_value(Json::value_t::string);
    // The parser has already refused invalid UTF-8, so only escaping is left to do here.
    append_json_string(out_, value);
    return true;
  }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Json::value_t::object, '{'); }
  bool key(std::string& key) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
    append_json_string(out_, key);
    out_ += ':';
    after_key_ = true;
    // One open container at a key means the top-level object. The key is kept until its value
    // starts, because only then is the kind known.
    if (first_.size() == 1 && top_members_ != nullptr) top_key_ = key;
    return true;
  }
  bool end_object() { return close('}'); }
  bool start_array(std::size_t) { return open(Json::value_t::array, '['); }
  bool end_array() { return close(']'); }
  // Returning false ends the parse, and sax_parse then returns false to compact_json_text, which
  // fetches the message.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }
  const std::string& error() const { return error_; }

 private:
  // Runs before each value and writes the comma it needs. A member's value needs none, as key()
  // wrote it; the root needs none either; an array element gets one unless it is the first. In
  // {"a":[1,2]} only the 2 gets a comma here.
  void begin_value(Json::value_t kind) {
    if (after_key_) {
      after_key_ = false;
      if (first_.size() == 1 && top_members_ != nullptr) top_members_->emplace_back(std::move(top_key_), kind);
      return;
    }
    if (first_.empty()) return;
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
  bool scalar(Json::value_t kind, std::string_view text) {
    begin_value(kind);
    out_ += text;
    return true;
  }
  bool open(Json::value_t kind, char bracket) {
    begin_value(kind);
    out_ += bracket;
    // Pushed after begin_value, which must still see the parent as the innermost container.
    first_.push_back(true);
    return true;
  }
  bool close(char bracket) {
    out_ += bracket;
    first_.pop_back();
    return true;
  }

  std::string& out_;
  JsonTopMembers* top_members_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool after_key_ = false;
  std::string top_key_;
  std::string error_;  // the parser's message, once it refused the text
};

}  // namespace

// Entries are appended to top_members without clearing it, and those read before a syntax error
// stay there when nullopt is returned.
std::optional<std::string> compact_json_text(std::string_view text, std::string* error, JsonTopMembers* top_members) {
  if (auto nesting = json_nesting_error(text)) {
    if (error != nullptr) *error = std::move(*nesting);
    return std::nullopt;
  }
  std::string out;
  out.reserve(text.size());
  CompactWriter writer(out, top_members);
  if (Json::sax_parse(text, &writer)) return out;
  if (error != nullptr) *error = writer.error();
  return std::nullopt;
}

}  // namespace brenlo
