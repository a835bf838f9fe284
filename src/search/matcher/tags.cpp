/*
 * Collects tag occurrences in two ways, both appending to the caller's vector. Front-matter lines
 * go through a small state machine whose open-list flag carries over from line to line, so they
 * must be fed in order; their values are split by the list parser. Plain lines are scanned one at
 * a time for hash words, with nothing remembered between them.
 */
#include "search/matcher/tags.h"

#include <optional>

#include "lib/link_syntax.h"
#include "lib/text.h"

namespace brenlo::search {
namespace {

std::string_view strip_chars(std::string_view text, std::string_view chars) {
  while (!text.empty() && chars.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

// A piece left empty, as between the commas of "a,,b", adds nothing.
void add_tag_piece(std::string_view piece, std::size_t line, std::vector<TagOccurrence>& out) {
  const std::string_view tag = strip_chars(trim_unicode(piece), "\"'`");
  if (!tag.empty()) out.push_back({line, std::string(tag)});
}

bool starts_tag(char32_t previous) {
  return is_unicode_space(previous) || previous == '(' || previous == '[' || previous == 0xFF08;
}

// '-' and '/' do not end a tag, so "#in-progress/ui," gives "in-progress/ui".
bool ends_tag(char32_t cp) {
  switch (cp) {
    case '`': case '#': case '*': case '_': case ')': case ',': case '.': case ';': case ':':
    case 0xFF09: case 0x3011: case 0xFF0C: case 0x3002: case 0xFF1B: case 0xFF1A:
      return true;
    default:
      return is_unicode_space(cp);
  }
}

// The key must be given in lower case, since only the line's side is folded.
bool starts_with_key(std::string_view line, std::string_view key) {
  return line.size() >= key.size() && ascii_lower(line.substr(0, key.size())) == key;
}

}  // namespace

void parse_tag_list(std::string_view value, std::size_t line, std::vector<TagOccurrence>& out) {
  const std::string_view list = strip_chars(trim_unicode(value), "[]");
  static constexpr std::string_view kFullwidthComma = "\uFF0C";
  std::size_t start = 0;
  // pos runs up to and including list.size(), where a pretended separator flushes the last piece
  // and then ends the loop: "a, 'b'" gives "a" at the comma and "b" at the end.
  for (std::size_t pos = 0; pos <= list.size();) {
    std::size_t separator = 0;
    if (pos == list.size()) separator = 1;
    else if (list[pos] == ',') separator = 1;
    else if (list.substr(pos).starts_with(kFullwidthComma)) separator = kFullwidthComma.size();
    if (separator == 0) {
      ++pos;
      continue;
    }
    add_tag_piece(list.substr(start, pos - start), line, out);
    pos += separator;
    start = pos;
  }
}

void FrontMatterTagReader::read_line(std::string_view raw, std::size_t line_number,
                                     std::vector<TagOccurrence>& out) {
  const std::string_view line = trim_unicode(raw);
  if (line.empty()) return;
  if (in_list) {
    if (line.front() == '-') {
      if (line.starts_with("- ")) parse_tag_list(line.substr(2), line_number, out);
      return;
    }
    // A line without a colon leaves the list open; one with a colon after its first character is
    // read as a key below, which closes the list or opens a new one.
    if (line.find(':') == std::string_view::npos || line.front() == ':') return;
  }
  std::string_view value;
  if (starts_with_key(line, "tags:")) value = line.substr(5);
  else if (starts_with_key(line, "tag:")) value = line.substr(4);
  else {
    in_list = false;
    return;
  }
  value = trim_unicode(value);
  if (value.empty()) {
    in_list = true;
  } else {
    parse_tag_list(value, line_number, out);
    in_list = false;
  }
}

void scan_inline_tags(std::string_view line, std::size_t line_number,
                      std::vector<TagOccurrence>& out) {
  // A link reference definition holds an address and perhaps a title, never a tag.
  if (is_link_reference_definition(line)) return;
  std::optional<WikiLinkSpans> wiki_links;  // found when the line holds a first tag candidate
  // Only the "#" signs are looked at: most lines hold none.
  for (std::size_t pos = line.find('#'); pos != std::string_view::npos; pos = line.find('#', pos)) {
    bool starts = pos == 0;
    if (!starts) {
      // Step back over continuation bytes to the start of the previous character, which may be
      // several bytes long, like the full-width parenthesis.
      std::size_t before = pos - 1;
      while (before > 0 && is_utf8_continuation(line[before])) --before;
      starts = starts_tag(decode_utf8_at(line, before).code_point) && !begins_link_destination(line, pos);
    }
    std::size_t end = pos + 1;
    if (starts) {
      while (end < line.size()) {
        const DecodedChar stop = decode_utf8_at(line, end);
        if (ends_tag(stop.code_point)) break;
        end += stop.length;
      }
      // end is still pos + 1 for a lone "#" and for the first sign of "## Title", so neither gives
      // a tag.
      if (end > pos + 1 && !(wiki_links ? *wiki_links : wiki_links.emplace(line)).contains(pos)) {
        out.push_back({line_number, std::string(line.substr(pos + 1, end - pos - 1))});
      }
    }
    pos = end;  // scanning goes on after the run
  }
}

}  // namespace brenlo::search
