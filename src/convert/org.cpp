/*
 * Converts Org text to Markdown in one pass over its lines. Line ends are normalized first, then
 * each line goes to the first rule that accepts it: block opening, directive, heading, table rule,
 * and last plain text with links rewritten. The only state carried between lines is the end marker
 * of an open block, and while it is set the other rules are off. The results are collected and
 * joined with "\n".
 */
#include "convert/org.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "convert/read_text.h"
#include "lib/text.h"

namespace brenlo {
namespace {

// Changes ASCII letters only and keeps the byte length, so an offset found in the upper-case copy
// is also valid in the original line.
std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool is_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The pieces are views into text, which must outlive them. A final "\n" yields a last empty piece,
// so joining the pieces with "\n" restores the input.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

std::string normalize_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      // Skips the second half of a "\r\n" pair so that it counts as one break; a lone "\r" is a
      // break too.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

// An opening block line: what to emit and the end marker to await.
struct BlockOpening {
  std::string emitted;
  std::string end_marker;
};

// Matches on the upper-case form but cuts the language from the original, which keeps its case:
// "#+begin_src Python :results output" opens with "```Python". Without a language the fence is
// bare.
std::optional<BlockOpening> block_opening(std::string_view trimmed, std::string_view upper) {
  constexpr std::string_view kSource = "#+BEGIN_SRC";
  if (upper.starts_with(kSource)) {
    const std::string_view rest = trim_unicode(trimmed.substr(kSource.size()));
    const std::size_t word_end =
        std::find_if(rest.begin(), rest.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }) -
        rest.begin();
    return BlockOpening{"```" + std::string(rest.substr(0, word_end)), "#+END_SRC"};
  }
  if (upper == "#+BEGIN_EXAMPLE") return BlockOpening{"```text", "#+END_EXAMPLE"};
  if (upper == "#+BEGIN_QUOTE") return BlockOpening{"```text", "#+END_QUOTE"};
  return std::nullopt;
}

// "export_file_name" -> "Export file name".
std::string directive_label(std::string_view key) {
  std::string label = ascii_lower(key);
  std::replace(label.begin(), label.end(), '_', ' ');
  if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
  return label;
}

// A "#+KEY: value" line: nullopt when the line is no directive; otherwise what to emit, where an
// empty optional means the line is dropped.
std::optional<std::optional<std::string>> directive(std::string_view trimmed) {
  if (!trimmed.starts_with("#+")) return std::nullopt;
  const std::size_t colon = trimmed.find(':');
  // A colon at index 2 means "#+:", which has an empty key.
  if (colon == std::string_view::npos || colon == 2) return std::nullopt;
  const std::string_view key = trimmed.substr(2, colon - 2);
  // A key with any other character, such as "#+CAPTION[short]: x", is no directive, and the line
  // goes on to the later rules.
  if (!std::all_of(key.begin(), key.end(), is_key_char)) return std::nullopt;

  const std::string upper_key = ascii_upper(key);
  const std::string value(trim_unicode(trimmed.substr(colon + 1)));
  if (upper_key == "TITLE") return std::optional<std::string>("# " + value);
  if (upper_key == "OPTIONS" || upper_key == "PROPERTY" || upper_key == "SETUPFILE") {
    return std::optional<std::string>();
  }
  // For example, "#+export_file_name: a" becomes "**Export file name:** a".
  return std::optional<std::string>("**" + directive_label(key) + ":** " + value);
}

// A line of stars followed by a space: the Markdown heading.
std::optional<std::string> heading(std::string_view line) {
  const std::size_t stars = line.find_first_not_of('*');
  // Rejects lines without a leading star, lines of stars only, and text such as "*bold*", where no
  // space follows the stars. The caller passes the untrimmed line, so an indented star is no
  // heading.
  if (stars == 0 || stars == std::string_view::npos || line[stars] != ' ') return std::nullopt;
  const std::string_view rest = trim_unicode(line.substr(stars + 1));
  // Markdown has six heading levels, so seven or more stars also give "######".
  return std::string(std::min<std::size_t>(stars, 6), '#') + " " + convert_org_links(rest);
}

// Accepts a line such as "|---+---|". The "+" is required because a rule without one needs no
// rewriting and can pass through as plain text.
bool is_table_rule(std::string_view trimmed) {
  return !trimmed.empty() && trimmed.front() == '|' && trimmed.back() == '|' &&
         trimmed.find('+') != std::string_view::npos &&
         trimmed.find_first_not_of("|+-: ") == std::string_view::npos;
}

}  // namespace

std::string convert_org_links(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (;;) {
    const std::size_t open = line.find("[[");
    if (open == std::string_view::npos) break;
    const std::size_t close = line.find("]]", open + 2);
    if (close == std::string_view::npos) break;
    out.append(line.substr(0, open));
    // In "a [[u][v]] b", open is 2 and close is 8, so inner is "u][v" and splits at 1. That
    // appends "a [v](u)" and leaves " b" for the next round.
    const std::string_view inner = line.substr(open + 2, close - open - 2);
    const std::size_t split = inner.find("][");
    if (split != std::string_view::npos) {
      out.append("[").append(inner.substr(split + 2)).append("](").append(inner.substr(0, split)).append(")");
    } else {
      out.append("<").append(inner).append(">");
    }
    line.remove_prefix(close + 2);
  }
  out.append(line);
  return out;
}

std::string org_text_to_markdown(std::string_view text) {
  const std::string normalized = normalize_line_ends(text);
  std::vector<std::string> emitted;
  std::optional<std::string> awaited_end;

  for (const std::string_view line : split_lines(normalized)) {
    const std::string_view trimmed = trim_unicode(line);
    const std::string upper = ascii_upper(trimmed);
    // Comes first so that block content is copied untrimmed and unconverted. Only the marker of
    // the open block closes it: "#+END_QUOTE" inside a source block is ordinary text.
    if (awaited_end) {
      if (upper == *awaited_end) {
        emitted.emplace_back("```");
        awaited_end.reset();
      } else {
        emitted.emplace_back(line);
      }
    } else if (auto opening = block_opening(trimmed, upper)) {
      emitted.push_back(std::move(opening->emitted));
      awaited_end = std::move(opening->end_marker);
    } else if (auto kept = directive(trimmed)) {
      // An empty inner optional drops the line entirely, without leaving a blank one.
      if (*kept) emitted.push_back(std::move(**kept));
    } else if (auto title = heading(line)) {
      emitted.push_back(std::move(*title));
    } else if (is_table_rule(trimmed)) {
      std::string rule(trimmed);
      std::replace(rule.begin(), rule.end(), '+', '|');
      emitted.push_back(std::move(rule));
    } else {
      emitted.push_back(convert_org_links(line));
    }
  }
  // A block still open at the end of the text gets its closing fence here, so the Markdown is
  // balanced.
  if (awaited_end) emitted.emplace_back("```");

  std::string out;
  for (std::size_t i = 0; i < emitted.size(); ++i) {
    // Separators go only between lines; a final line break in the input survives through the empty
    // last piece from split_lines.
    if (i > 0) out += '\n';
    out += emitted[i];
  }
  return out;
}

Result<ConvertedDocument> org_to_markdown(const SourceFile& source) {
  const auto text = read_utf8_file(source.read_path, kMaxTextSourceBytes);
  if (!text) return fail(internal_error("读取 Org 文件 '" + source.path + "' 失败：" + text.error().message));
  return ConvertedDocument{org_text_to_markdown(*text), std::string(kOrgParserId)};
}

}  // namespace brenlo
