/*
 * Reads the block at the top of a note into a flat JSON map and hands back the rest as the body.
 * One pattern finds the block; its inside is then walked line by line, a line either extending the
 * list of the last key or setting a key. Items of inline lists and of «- item» lines both go
 * through parse_front_matter_value, so a value gets the same type in either form.
 */
#include "analysis/front_matter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "analysis/pattern.h"
#include "analysis/text_util.h"
#include "lib/text.h"

namespace brenlo::analysis {
namespace {

// The block needs at least one line, possibly empty, between its two "---" lines. Empty lines
// after it are taken too, so the body begins at the next line with something on it.
const Pattern& front_matter_re() {
  static const Pattern pattern("frontmatter 正则", "^---[ \\t]*\\n([\\s\\S]*?)\\n---[ \\t]*\\n*");
  return pattern;
}
const Pattern& key_line_re() {
  static const Pattern pattern("键值正则", "^([A-Za-z0-9_\\-. ]+?)\\s*:\\s*(.*)$");
  return pattern;
}
const Pattern& list_item_re() {
  static const Pattern pattern("列表项正则", "^(\\s*)-\\s+(.*)$");
  return pattern;
}

bool is_digits_or_empty(std::string_view text) { return text.empty() || is_ascii_digits(text); }

std::string_view without_one_minus(std::string_view text) {
  return !text.empty() && text.front() == '-' ? text.substr(1) : text;
}

std::optional<Json> parse_integer(std::string_view v) {
  if (!is_ascii_digits(without_one_minus(v))) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), value);
  // 9223372036854775808 is one too large and, having no ".", fails parse_decimal as well, so it
  // stays text. Leading zeros are lost: «007» is stored as 7.
  if (error != std::errc() || end != v.data() + v.size()) return std::nullopt;  // out of range
  return Json(value);
}

// Digits, a ".", and at least one digit after it, with an optional "-" in front.
std::optional<Json> parse_decimal(std::string_view v) {
  // The shape is checked by hand because from_chars also reads forms such as "1e5", "inf" and
  // "nan", which stay text here. So does «5.», for want of a digit after the point.
  const std::string_view unsigned_part = without_one_minus(v);
  const std::size_t dot = unsigned_part.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view whole = unsigned_part.substr(0, dot);
  const std::string_view fraction = unsigned_part.substr(dot + 1);
  if (!is_digits_or_empty(whole) || !is_ascii_digits(fraction)) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too small to represent rounds to zero; too large is no finite number and stays a string.
    if (std::any_of(whole.begin(), whole.end(), [](char c) { return c != '0'; })) return std::nullopt;
    return Json(v.front() == '-' ? -0.0 : 0.0);
  }
  if (error != std::errc() || end != v.data() + v.size() || !std::isfinite(value)) return std::nullopt;
  return Json(value);
}

// Splits the inside of «[...]» at commas outside quotes; quote characters stay in the items.
std::vector<std::string> split_inline_list(std::string_view inner) {
  std::vector<std::string> items;
  std::string current;
  char quote = 0;
  for (char c : inner) {
    // Only the character that opened the quote closes it, so an apostrophe inside double quotes is
    // plain text and «"a, b", c» gives two items. An unclosed quote runs to the end, commas
    // included.
    if (quote != 0) {
      current.push_back(c);
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      current.push_back(c);
      quote = c;
    } else if (c == ',') {
      items.push_back(std::move(current));
      // A moved-from string has unspecified content, so it is emptied before the next item is
      // gathered.
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!trim_unicode(current).empty()) items.push_back(std::move(current));
  return items;
}

// The caller has checked both brackets, so the two characters cut off exist. «[1, "2"]» gives the
// number 1 and the string "2".
Json parse_inline_list(std::string_view value_text) {
  const std::string_view inner = value_text.substr(1, value_text.size() - 2);
  Json list = Json::array();
  if (trim_unicode(inner).empty()) return list;
  for (const std::string& item : clean_list_items(split_inline_list(inner))) {
    list.push_back(parse_front_matter_value(item));
  }
  return list;
}

Json parse_key_value(std::string_view value_text) {
  // A key without a value starts as an empty list, which the «- item» lines below it can extend.
  if (value_text.empty()) return Json::array();
  if (value_text.size() >= 2 && value_text.front() == '[' && value_text.back() == ']') {
    return parse_inline_list(value_text);
  }
  return parse_front_matter_value(value_text);
}

// Reads the block's lines into `map`; `current_key` is the key «- item» lines extend.
void read_block_lines(std::string_view block, Json& map) {
  std::optional<std::string> current_key;
  std::size_t start = 0;
  while (start <= block.size()) {
    const std::size_t end = std::min(block.find('\n', start), block.size());
    const std::string_view line = block.substr(start, end - start);
    start = end + 1;

    const std::string_view trimmed = trim_unicode(line);
    // Skipped without touching current_key, so a list goes on after a blank or "#" line.
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (current_key) {
      // Tried before the key pattern, which would also fit «- a: b» and set a key named "- a".
      if (const auto item = list_item_re().find(line)) {
        if (!map.contains(*current_key)) map[*current_key] = Json::array();
        Json& stored = map[*current_key];
        // Items below a key that holds a scalar are dropped and the scalar stays; below an inline
        // list they are added to it.
        if (stored.is_array()) stored.push_back(parse_front_matter_value(trim_unicode(item->group(2))));
        continue;
      }
    }
    if (const auto key_line = key_line_re().find(line)) {
      std::string key(trim_unicode(key_line->group(1)));
      // A repeated key takes the later value but keeps its first place in the map.
      map[key] = parse_key_value(trim_unicode(key_line->group(2)));
      current_key = std::move(key);
    }
  }
}

}  // namespace

FrontMatterResult parse_front_matter(std::string_view text) {
  FrontMatterResult result;
  result.body = text;
  const std::optional<PatternMatch> block = front_matter_re().find(text);
  if (!block) return result;
  read_block_lines(block->group(1), result.map);
  result.body = text.substr(block->end);
  const std::string_view whole = block->text();
  result.consumed_line_feeds = static_cast<std::uint64_t>(std::count(whole.begin(), whole.end(), '\n'));
  return result;
}

Json parse_front_matter_value(std::string_view text) {
  const std::string_view v = trim_unicode(text);
  if (v.empty()) return "";
  // Tested before the other forms, so a quoted "true" or "12" stays a string. The size test keeps
  // a lone quote character from counting as its own pair.
  if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'')) {
    return std::string(v.substr(1, v.size() - 2));
  }
  if (v == "~" || v == "null") return nullptr;
  if (v == "true") return true;
  if (v == "false") return false;
  if (auto integer = parse_integer(v)) return *integer;
  if (auto decimal = parse_decimal(v)) return *decimal;
  return std::string(v);
}

std::vector<std::string> clean_list_items(const std::vector<std::string>& items) {
  std::vector<std::string> cleaned;
  for (const std::string& item : items) {
    const std::string_view trimmed = trim_unicode(item);
    if (!trimmed.empty()) cleaned.emplace_back(trimmed);
  }
  return cleaned;
}

}  // namespace brenlo::analysis
