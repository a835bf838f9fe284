/*
 * Finds the wiki, inline and reference links of a text and sorts them into internal links and
 * counts of those left out. Each pattern runs over the whole text on its own; the matches are then
 * merged by position, and one that begins inside a match already taken is dropped. Definitions are
 * read first, as a reference link may stand above its definition. Wiki links have their own rules
 * in take_wiki_link, while both Markdown forms end in classify_markdown_link. LinkMatch holds
 * views, so the text has to stay alive until extract_links returns.
 */
#include "analysis/link_extractor.h"

#include <algorithm>
#include <unordered_map>

#include "analysis/json_record.h"
#include "analysis/path_util.h"
#include "analysis/pattern.h"
#include "analysis/text_util.h"
#include "lib/link_syntax.h"
#include "lib/text.h"

namespace brenlo::analysis {
namespace {

// The optional backslashes let escaped spellings match as well, so that read_wiki_escapes can mark
// them literal and extract_links can step over them whole.
const Pattern& wiki_link_re() {
  static const Pattern pattern("wiki 链接正则", "!?\\\\?\\[\\\\?\\[([^\\[\\]\\n]+?)\\\\?\\]\\\\?\\]");
  return pattern;
}
// The destination ends at a blank, ")" or ">". A title in quotes or parentheses is matched but not
// captured: «[a](b.md "T")» gives "a" and "b.md".
const Pattern& inline_link_re() {
  static const Pattern pattern(
      "行内链接正则",
      "!?\\[([^\\]\\n]*)\\]\\(\\s*<?([^)\\s>]*)>?(?:\\s+(?:\"[^\"]*\"|'[^']*'|\\([^)]*\\)))?\\s*\\)");
  return pattern;
}
// The second pair of brackets is required but may be empty: «[a][]» matches, a lone «[a]» does
// not.
const Pattern& ref_link_re() {
  static const Pattern pattern("引用链接正则", "!?\\[([^\\]\\n]*)\\]\\[([^\\]\\n]*)\\]");
  return pattern;
}
// (?m) lets "^" match at each line start; without it just a definition on the first line would be
// found.
const Pattern& ref_def_re() {
  static const Pattern pattern("引用定义正则", "(?m)^[ \\t]{0,3}\\[([^\\]\\n]+)\\]:[ \\t]*<?([^\\s>]+)>?");
  return pattern;
}
// At least two characters have to stand before the colon, so «mailto:» is a scheme and «c:» is
// not.
const Pattern& scheme_re() {
  static const Pattern pattern("协议正则", "^[A-Za-z][A-Za-z0-9+.\\-]{1,}:");
  return pattern;
}

enum class LinkSyntax : std::uint8_t { Wiki = 0, Inline = 1, Reference = 2 };

struct LinkMatch {
  std::string_view raw;
  std::string_view text;         // group 1
  std::string_view destination;  // group 2, empty when absent
  std::size_t start = 0;
  std::size_t end = 0;
  LinkSyntax syntax = LinkSyntax::Wiki;  // also the order among matches at one position
  bool literal = false;                  // a wiki link spelled with escaped brackets: text
};

using Definitions = std::unordered_map<std::string, std::string>;

// «\![..](..)» and «\![[..]]»: the "!" is taken literally, and a link follows it.
void drop_escaped_bang(std::string_view text, LinkMatch& match) {
  if (!match.raw.starts_with('!') || !is_backslash_escaped(text, match.start)) return;
  // With the "!" gone from raw, extract_links no longer counts the match as an image; start moves
  // along so that both describe the same span.
  match.raw.remove_prefix(1);
  ++match.start;
}

// A wiki link with a backslash before one of its brackets is text that spells the syntax out,
// as the rendered view shows it. A backslash the pattern took in that is itself escaped
// («\\[[a]]») is text before the link.
void read_wiki_escapes(std::string_view text, LinkMatch& match) {
  const bool embed = match.raw.starts_with('!');
  // Steps over the "!" and a backslash to the first "[". The pattern has more characters after it,
  // so reading at bracket + 1 stays inside the text.
  std::size_t bracket = match.start + (embed ? 1 : 0);
  if (text[bracket] == '\\') ++bracket;
  // «\[[a]]» is literal by the first test, «[\[a]]» by the second and «[[a]\]» by the third, where
  // match.end - 1 is the last "]".
  match.literal = is_backslash_escaped(text, bracket) || text[bracket + 1] == '\\' ||
                  is_backslash_escaped(text, match.end - 1);
  if (match.literal || embed) return;
  match.raw.remove_prefix(bracket - match.start);
  match.start = bracket;
}

// Whether a bracket of a Markdown link is escaped: then the text is no link there, though a link
// may still begin after the escaped "[".
bool has_escaped_bracket(std::string_view text, const LinkMatch& match) {
  const std::size_t bracket = match.start + (match.raw.starts_with('!') ? 1 : 0);
  // match.text views the same buffer as text, so the pointer difference is its offset, and adding
  // its length gives the "]" that closes it.
  const std::size_t text_close = static_cast<std::size_t>(match.text.data() - text.data()) + match.text.size();
  return is_backslash_escaped(text, bracket) || is_backslash_escaped(text, text_close) ||
         (match.syntax == LinkSyntax::Reference && is_backslash_escaped(text, match.end - 1));
}

void collect_link_matches(std::vector<LinkMatch>& matches, const Pattern& pattern, std::string_view text,
                          LinkSyntax syntax) {
  std::size_t from = 0;
  while (const std::optional<PatternMatch> found = pattern.find(text, from)) {
    LinkMatch match{found->text(), found->group(1), found->group(2), found->start, found->end, syntax};
    drop_escaped_bang(text, match);
    if (syntax == LinkSyntax::Wiki) {
      read_wiki_escapes(text, match);
    } else if (has_escaped_bracket(text, match)) {
      // Goes on one character after the start, not behind the match, because a link can begin
      // inside it: «\[a [b](c)» first matches from the escaped "[", then yields «[b](c)».
      from = match.start + 1;
      continue;
    }
    matches.push_back(match);
    from = found->end;  // every match holds at least two brackets
  }
}

// Line numbers of offsets asked in ascending order: the line feeds are counted as the offsets
// advance, each only once.
class LineCounter {
 public:
  // line_offset counts the line feeds before this text, and lines are numbered from 1.
  LineCounter(std::string_view text, std::uint64_t line_offset) : text_(text), line_(line_offset + 1) {}

  std::uint64_t line_at(std::size_t offset) {
    // A smaller offset than the last would hand std::count a reversed range, which is undefined;
    // an equal one counts nothing and gives the same line.
    line_ += static_cast<std::uint64_t>(std::count(text_.begin() + counted_, text_.begin() + offset, '\n'));
    counted_ = offset;
    return line_;
  }

 private:
  std::string_view text_;
  std::size_t counted_ = 0;
  std::uint64_t line_;
};

Definitions read_definitions(std::string_view text) {
  Definitions definitions;
  ref_def_re().for_each_match(text, [&](const PatternMatch& m) {
    // try_emplace keeps the first definition of a label. Labels are trimmed and lowered as in
    // take_reference_link, so «[Foo]: a.md» serves «[x][foo]».
    definitions.try_emplace(unicode_lower(trim_unicode(m.group(1))), std::string(trim_unicode(m.group(2))));
  });
  return definitions;
}

// Makes one pass and does not search what it has put in. from must not be empty: it would be found
// at the same place again and the loop would not end.
std::string replace_every(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, copied)) {
    out.append(text, copied, at - copied);
    out.append(to);
    copied = at + from.size();
  }
  out.append(text, copied);
  return out;
}

// Splits at the first "#": the trimmed part before and the trimmed anchor after (absent if blank).
std::optional<std::string> split_anchor(std::string_view text, std::string_view& path_part) {
  // «Note#A#B» gives the path "Note" and the anchor "A#B". A blank anchor still ends the path,
  // which is left untrimmed for the callers.
  const std::size_t hash = text.find('#');
  if (hash == std::string_view::npos) {
    path_part = text;
    return std::nullopt;
  }
  path_part = text.substr(0, hash);
  const std::string_view anchor = trim_unicode(text.substr(hash + 1));
  if (anchor.empty()) return std::nullopt;
  return std::string(anchor);
}

std::string label_or_target(std::string_view label, const std::string& target) {
  const std::string_view trimmed = trim_unicode(label);
  return trimmed.empty() ? target : std::string(trimmed);
}

bool is_asset(const std::vector<std::string>& assets, const std::string& extension) {
  // The extension comes with its dot while the list has none, so the first character is cut; the
  // test for empty has to come first, as substr(1) would throw.
  return !extension.empty() && contains_ignore_ascii_case(assets, std::string_view(extension).substr(1));
}

void take_wiki_link(const LinkMatch& match, const std::vector<std::string>& assets, std::uint64_t line,
                    ExtractedLinks& out) {
  std::string inner(match.text);
  // Done before the search for "|", so that «[[Note\|text]]», as written in a table cell, still
  // splits into target and label.
  if (inner.find('\\') != std::string::npos) {  // only a backslash can start an escape
    inner = replace_every(inner, "\\[", "[");
    inner = replace_every(inner, "\\]", "]");
    inner = replace_every(inner, "\\|", "|");
    inner = replace_every(inner, "\\_", "_");
  }
  const std::size_t bar = inner.find('|');
  // Without a bar, bar is npos and substr takes the whole text.
  const std::string_view target_part = std::string_view(inner).substr(0, bar);
  const std::string_view label_part = bar == std::string::npos ? std::string_view() : std::string_view(inner).substr(bar + 1);

  std::string_view path;
  std::optional<std::string> anchor = split_anchor(trim_unicode(target_part), path);
  path = trim_unicode(path);
  std::string target = strip_note_extension(path);
  // «[[#Part]]» has no path and counts as empty, whereas the Markdown «[x](#Part)» counts as an
  // anchor.
  if (target.empty()) {
    ++out.excluded.empty;
  } else if (is_asset(assets, dot_extension(path))) {
    ++out.excluded.asset;
  } else {
    // Made before target is moved from, as it may be a copy of it.
    std::string label = label_or_target(label_part, target);
    out.links.push_back({std::string(match.raw), std::move(target), std::move(label), std::move(anchor),
                         LinkKind::Wiki, line});
  }
}

void take_reference_link(const LinkMatch& match, const Definitions& definitions,
                         const std::vector<std::string>& assets, std::uint64_t line, ExtractedLinks& out) {
  // An empty second bracket makes the text its own label: «[Foo][]» looks up "foo".
  const std::string_view key_text = trim_unicode(match.destination).empty() ? match.text : match.destination;
  const auto definition = definitions.find(unicode_lower(trim_unicode(key_text)));
  if (definition == definitions.end()) {
    ++out.excluded.other;
    return;
  }
  classify_markdown_link(assets, definition->second, match.text, line, out);
}

}  // namespace

// The first test that applies decides the count, so their order matters: «//host/x» has to be
// found external before the test for a leading "/" would call it absolute.
void classify_markdown_link(const std::vector<std::string>& asset_extensions, std::string_view destination,
                            std::string_view label, std::uint64_t line, ExtractedLinks& out) {
  const std::string_view d = trim_unicode(destination);
  if (d.empty()) {
    ++out.excluded.empty;
    return;
  }
  if (d.starts_with("//") || scheme_re().find(d)) {
    ++out.excluded.external;
    return;
  }
  if (d.front() == '#') {
    ++out.excluded.anchor;
    return;
  }
  if (d.front() == '/') {
    ++out.excluded.absolute;
    return;
  }
  // The anchor is cut off first, so «a.md#v1.2» has the extension ".md".
  const std::string extension = dot_extension(d.substr(0, d.find('#')));
  if (is_asset(asset_extensions, extension)) {
    ++out.excluded.asset;
    return;
  }
  // A destination without an extension passes as a note: «[x](Plan)» links to "Plan".
  if (!extension.empty() && extension != ".md" && extension != ".markdown") {
    ++out.excluded.other;
    return;
  }
  // «My%20Note.md#Part%201» gives the target "My Note" and the anchor "Part 1".
  const std::string decoded = percent_decode_text(d);
  std::string_view path;
  std::optional<std::string> anchor = split_anchor(decoded, path);
  std::string target = strip_note_extension(trim_unicode(path));
  if (target.empty()) {
    ++out.excluded.empty;
    return;
  }
  std::string link_label = label_or_target(label, target);
  // raw is the trimmed destination, still undecoded, not the whole «[..](..)»; for a wiki link it
  // is the matched text with its brackets.
  out.links.push_back({std::string(d), std::move(target), std::move(link_label), std::move(anchor),
                       LinkKind::Markdown, line});
}

ExtractedLinks extract_links(std::string_view link_text, std::uint64_t line_offset, bool reference_links,
                             const std::vector<std::string>& asset_extensions) {
  const Definitions definitions = reference_links ? read_definitions(link_text) : Definitions();

  std::vector<LinkMatch> matches;
  collect_link_matches(matches, wiki_link_re(), link_text, LinkSyntax::Wiki);
  collect_link_matches(matches, inline_link_re(), link_text, LinkSyntax::Inline);
  if (reference_links) collect_link_matches(matches, ref_link_re(), link_text, LinkSyntax::Reference);
  std::stable_sort(matches.begin(), matches.end(), [](const LinkMatch& a, const LinkMatch& b) {
    return a.start != b.start ? a.start < b.start : a.syntax < b.syntax;
  });

  ExtractedLinks out;
  LineCounter lines(link_text, line_offset);  // the matches taken come in ascending order
  std::size_t last_end = 0;
  for (const LinkMatch& match : matches) {
    // In «[a][b](c)» the reference match covers 0 to 6, so the inline match at 3 is passed over
    // when reference links are on.
    if (match.start < last_end) continue;  // begins inside a match already taken
    // Set before the tests below, so that a literal wiki link or an image also hides matches that
    // begin inside it.
    last_end = match.end;
    if (match.literal) continue;
    // Embeds are counted as images whatever they point to: «![[Note]]» is one, and «![a][b]» is
    // one even without a definition for "b".
    if (match.raw.starts_with('!')) {
      ++out.excluded.image;
      ++out.images;
      continue;
    }
    // Not asked for the matches skipped above; the feeds before them are counted at the next call.
    const std::uint64_t line = lines.line_at(match.start);
    switch (match.syntax) {
      case LinkSyntax::Wiki:
        take_wiki_link(match, asset_extensions, line, out);
        break;
      case LinkSyntax::Inline:
        classify_markdown_link(asset_extensions, match.destination, match.text, line, out);
        break;
      case LinkSyntax::Reference:
        take_reference_link(match, definitions, asset_extensions, line, out);
        break;
    }
  }
  return out;
}

std::string_view link_kind_name(LinkKind kind) { return kind == LinkKind::Wiki ? "WIKI" : "MARKDOWN"; }

Json to_json(NoteLink link) {
  Json json = json_record(6);
  json["raw"] = std::move(link.raw);
  json["target"] = std::move(link.target);
  json["label"] = std::move(link.label);
  // An absent anchor is written as null, so the member is there for each link.
  json["anchor"] = link.anchor ? Json(std::move(*link.anchor)) : Json(nullptr);
  json["kind"] = link_kind_name(link.kind);
  json["line"] = link.line;
  return json;
}

Json to_json(const ExcludedLinkCounts& counts) {
  Json json = json_record(7);
  json["image"] = counts.image;
  json["external"] = counts.external;
  json["absolute"] = counts.absolute;
  json["anchor"] = counts.anchor;
  json["asset"] = counts.asset;
  json["empty"] = counts.empty;
  json["other"] = counts.other;
  return json;
}

}  // namespace brenlo::analysis
