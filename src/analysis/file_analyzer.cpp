/*
 * Turns the text of one note into a NoteAnalysis record, and that record into JSON. The note first
 * loses its byte-order mark and carriage returns, then its front matter is split off and the code
 * in the rest is masked. Headings, words and tags are read from the masked text, characters from
 * the unmasked body, and links from either, as the options say. Both entry points meet in
 * analyze_utf8_file, which turns a PatternFailure thrown by a search into an error result.
 */
#include "analysis/file_analyzer.h"

#include <algorithm>
#include <unordered_set>

#include "analysis/front_matter.h"
#include "analysis/json_record.h"
#include "analysis/path_util.h"
#include "analysis/pattern.h"
#include "analysis/text_util.h"
#include "lib/link_syntax.h"
#include "lib/text.h"

namespace brenlo::analysis {
namespace {

// One to six "#", at least one blank, then the text. Closing "#" and blanks stay out of group 2,
// so «## Setup ##» gives "Setup". Seven "#" in a row match nothing, since a blank has to follow
// the sixth at the latest.
const Pattern& heading_re() {
  static const Pattern pattern("标题正则", "^(#{1,6})[ \\t]+(.+?)[ \\t]*#*[ \\t]*$");
  return pattern;
}
// The blank before the "#" is looked at, not taken into the match: the matches and their groups
// are the same (a tag's run holds no blank, so the blank before the next "#" always lies after
// the previous match), and the search can jump from "#" to "#".
const Pattern& tag_re() {
  static const Pattern pattern("标签正则", "(?<=^|\\s)#([\\p{L}\\p{N}\\-_/]+)");
  return pattern;
}

// One leading byte-order mark dropped; CRLF and lone CR turned into LF. The answer views `text`
// when it has no CR, `storage` otherwise.
std::string_view normalize_note_text(std::string_view text, std::string& storage) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t cr = text.find('\r');
  if (cr == std::string_view::npos) return text;
  storage.reserve(text.size());
  std::size_t copied = 0;
  for (; cr != std::string_view::npos; cr = text.find('\r', copied)) {
    storage.append(text, copied, cr - copied);
    storage.push_back('\n');
    // A CR LF pair is stepped over as one line end, so "a\r\nb\rc" becomes "a\nb\nc". The size
    // test keeps a CR at the very end from reading past the text.
    copied = cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
  }
  storage.append(text, copied);
  return storage;
}

// line_offset is the number of line feeds the front matter took and index counts body lines from
// 0, so a heading on the first line after a three-line block gets 0 + 3 + 1 = 4.
std::vector<NoteHeading> find_headings(std::string_view masked_body, std::uint64_t line_offset) {
  std::vector<NoteHeading> headings;
  SlugCounter counter;
  std::uint64_t index = 0;
  std::size_t start = 0;
  // When no line feed is left, end is the text's size, start becomes one more than that and the
  // loop ends. An empty body therefore passes through once, as one empty line.
  while (start <= masked_body.size()) {
    const std::size_t end = std::min(masked_body.find('\n', start), masked_body.size());
    const std::string_view line = masked_body.substr(start, end - start);
    // Only a line that begins with "#" can be a heading; the others are not searched.
    if (const auto match = line.starts_with('#') ? heading_re().find(line) : std::nullopt) {
      const std::string_view text = trim_unicode(match->group(2));
      // The pattern knows just the space and the tab as blanks, so its text can still consist of
      // other Unicode blanks; such a line is no heading, but it still counts in index.
      if (!text.empty()) {
        NoteHeading heading{match->group(1).size(), std::string(text), "", index + line_offset + 1};
        heading.slug = heading_slug(text, counter);
        headings.push_back(std::move(heading));
      }
    }
    start = end + 1;
    ++index;
  }
  return headings;
}

// Takes the first source that yields something: a title that is a non-blank string, the first
// level-1 heading even if deeper ones stand before it, then the file name. «title: 2024» is read
// as an integer by the front matter and so is passed over.
std::string choose_title(const Json& front_matter, const std::vector<NoteHeading>& headings, std::string_view name) {
  const auto title = front_matter.find("title");
  if (title != front_matter.end() && title->is_string()) {
    const std::string_view trimmed = trim_unicode(title->get_ref<const std::string&>());
    if (!trimmed.empty()) return std::string(trimmed);
  }
  for (const NoteHeading& heading : headings) {
    if (heading.level == 1) return heading.text;
  }
  return path_file_name(name, true);
}

// A string is cut at blanks and commas, so «tags: a, b» gives "a" and "b". A list gives one
// candidate per element: numbers and booleans as their JSON text, null as an empty text that
// collect_tags drops. A value of another type gives none.
std::vector<std::string> front_matter_tag_candidates(const Json& front_matter) {
  std::vector<std::string> candidates;
  const auto tags = front_matter.find("tags");
  if (tags == front_matter.end()) return candidates;
  if (tags->is_string()) {
    for (std::string_view piece : split_on_whitespace(tags->get_ref<const std::string&>(), ',')) {
      candidates.emplace_back(piece);
    }
  } else if (tags->is_array()) {
    for (const Json& element : *tags) {
      if (element.is_string()) candidates.push_back(element.get<std::string>());
      else if (element.is_null()) candidates.emplace_back();
      else candidates.push_back(dump_compact(element));
    }
  }
  return candidates;
}

// A "#" word that is part of a link, not a tag: on a link reference definition's line
// («[x]: #part "title"»), at the start of a link's destination («[a]( #part)») or inside a wiki
// link («[[note #part]]»).
bool within_link(std::string_view masked_body, const WikiLinkSpans& wiki_links, std::size_t hash) {
  // The character at hash is the "#" itself, so the feed found lies before it, and the prefix
  // tested runs from the start of the line up to the "#".
  const std::size_t feed = masked_body.rfind('\n', hash);
  const std::size_t line_start = feed == std::string_view::npos ? 0 : feed + 1;
  return is_link_reference_definition(masked_body.substr(line_start, hash - line_start)) ||
         begins_link_destination(masked_body, hash) || wiki_links.contains(hash);
}

// Front-matter tags come first, then those of the body in text order. Duplicates are compared with
// case, so "Rust" and "rust" both stay.
std::vector<std::string> collect_tags(const Json& front_matter, std::string_view masked_body) {
  std::vector<std::string> candidates = front_matter_tag_candidates(front_matter);
  const WikiLinkSpans wiki_links(masked_body);
  tag_re().for_each_match(masked_body, [&](const PatternMatch& match) {
    // «#12» in the body is a number, not a tag; in front matter 12 is kept, as this test sees body
    // matches only. match.start is the position of the "#", which within_link needs, because the
    // blank before it is not part of the match.
    if (!is_ascii_digits(match.group(1)) && !within_link(masked_body, wiki_links, match.start)) {
      candidates.emplace_back(match.group(1));
    }
  });
  std::vector<std::string> tags;
  std::unordered_set<std::string> seen;
  for (std::string_view candidate : candidates) {
    // Makes «#a» in front matter the same tag as «#a» in the body, where the pattern's group
    // already leaves the "#" out.
    if (candidate.starts_with('#')) candidate.remove_prefix(1);
    candidate = trim_unicode(candidate);
    if (candidate.empty() || !seen.emplace(candidate).second) continue;
    tags.emplace_back(candidate);
  }
  return tags;
}

// Links to «Note» and «note» give one target, spelled as the first of them; the lowered text
// serves for the comparison alone.
std::vector<std::string> distinct_targets(const std::vector<NoteLink>& links) {
  std::vector<std::string> targets;
  std::unordered_set<std::string> seen;
  for (const NoteLink& link : links) {
    if (seen.insert(unicode_lower(link.target)).second) targets.push_back(link.target);
  }
  return targets;
}

// size is the byte count before normalizing, so it can be larger than note.size().
NoteAnalysis analyze_normalized(const AnalysisOptions& options, std::string_view note, std::uint64_t size,
                                std::string_view path) {
  NoteAnalysis result;
  result.size = size;
  FrontMatterResult front = parse_front_matter(note);
  const std::uint64_t offset = front.consumed_line_feeds;
  MaskedCode masked = mask_code(front.body);
  result.code_blocks = masked.code_blocks;
  result.code_lines = masked.code_lines;
  result.headings = find_headings(masked.text, offset);
  result.name = path_file_name(path, false);
  result.title = choose_title(front.map, result.headings, result.name);

  // Both texts are used with the same offset, so the line numbers rely on mask_code keeping the
  // line feeds of the body.
  const std::string_view link_text = options.include_code_blocks ? front.body : std::string_view(masked.text);
  ExtractedLinks links = extract_links(link_text, offset, options.reference_links, options.asset_extensions);
  // Has to come before the links are moved into the record on the next line.
  result.internal_link_targets = distinct_targets(links.links);
  result.internal_links = std::move(links.links);
  result.excluded_links = links.excluded;
  result.images = links.images;

  result.path = normalize_slashes(path);
  // Counts the whole note, front matter included, unlike characters and words. An empty note has 0
  // lines, while "a\n" has 2, as the empty line after the last feed counts.
  result.lines = note.empty() ? 0 : static_cast<std::uint64_t>(std::count(note.begin(), note.end(), '\n')) + 1;
  result.characters = count_chars(front.body);
  result.words = count_words(masked.text);
  result.tags = collect_tags(front.map, masked.text);
  // Moved last, since choose_title and collect_tags read the map.
  result.front_matter = std::move(front.map);
  return result;
}

std::string failure_prefix(std::string_view path) { return "无法分析笔记（" + std::string(path) + "）："; }

}  // namespace

Result<NoteAnalysis> analyze_file(const AnalysisOptions& options, std::string_view text, std::string_view path) {
  // Checked once here; the pattern searches rely on it.
  if (!is_valid_utf8(text)) return fail(internal_error(failure_prefix(path) + "文本不是有效的 UTF-8"));
  return analyze_utf8_file(options, text, path);
}

// note may view storage, so storage has to live until analyze_normalized returns; the record owns
// its strings and outlives both. Exceptions other than PatternFailure pass through to the caller.
Result<NoteAnalysis> analyze_utf8_file(const AnalysisOptions& options, std::string_view text, std::string_view path) {
  std::string storage;
  const std::string_view note = normalize_note_text(text, storage);
  try {
    return analyze_normalized(options, note, text.size(), path);
  } catch (const PatternFailure& failure) {
    return fail(internal_error(failure_prefix(path) + failure.label + "：" + failure.reason));
  }
}

AnalysisOptions default_analysis_options() {
  AnalysisOptions options;
  options.include_code_blocks = false;
  options.reference_links = true;
  // Written without the dot, as is_asset cuts the dot off before it compares, ignoring ASCII case:
  // «Photo.PNG» matches "png".
  options.asset_extensions = {"png", "jpg",  "jpeg", "gif",  "svg",  "webp", "bmp",  "ico",        "avif",
                              "tif", "tiff", "mp3",  "wav",  "ogg",  "flac", "mp4",  "webm",       "mov",
                              "avi", "mkv",  "pdf",  "zip",  "rar",  "7z",   "gz",   "tar",        "doc",
                              "docx", "ppt", "pptx", "xls",  "xlsx", "csv",  "epub", "drawio",     "excalidraw",
                              "canvas", "ttf", "otf", "woff", "woff2", "exe", "dmg", "apk",        "jar"};
  options.excluded_dirs = {".git",         ".svn",   ".hg",   ".idea", ".vscode", ".obsidian", ".trash",
                           "node_modules", "target", "build", "out",   "dist",    "release"};
  return options;
}

Json to_json(const NoteHeading& heading) {
  Json json = json_record(4);
  json["level"] = heading.level;
  json["text"] = heading.text;
  json["slug"] = heading.slug;
  json["line"] = heading.line;
  return json;
}

Json to_json(NoteAnalysis note) {
  // The number has to follow the count of members set below. A smaller one gives the same JSON,
  // but brings back the copying json_record avoids.
  Json json = json_record(18);
  json["path"] = std::move(note.path);
  json["name"] = std::move(note.name);
  json["title"] = std::move(note.title);
  json["size"] = note.size;
  json["lines"] = note.lines;
  json["characters"] = note.characters;
  json["words"] = note.words;
  // Both counts are taken before the vectors are moved out. Links to «A», «a» and «B» give an
  // internalLinkCount of 2 and internalLinkOccurrences of 3.
  const std::size_t target_count = note.internal_link_targets.size();
  const std::size_t link_count = note.internal_links.size();
  json["headings"] = json_array(std::move(note.headings));
  json["tags"] = std::move(note.tags);
  json["frontMatter"] = std::move(note.front_matter);
  json["internalLinks"] = json_array(std::move(note.internal_links));
  json["internalLinkTargets"] = std::move(note.internal_link_targets);
  json["internalLinkCount"] = target_count;
  json["internalLinkOccurrences"] = link_count;
  json["excludedLinks"] = to_json(note.excluded_links);
  json["images"] = note.images;
  json["codeBlocks"] = note.code_blocks;
  json["codeLines"] = note.code_lines;
  return json;
}

Json to_json(const AnalysisOptions& options) {
  Json json = json_record(4);
  json["includeCodeBlocks"] = options.include_code_blocks;
  json["referenceLinks"] = options.reference_links;
  json["assetExtensions"] = options.asset_extensions;
  json["excludedDirs"] = options.excluded_dirs;
  return json;
}

}  // namespace brenlo::analysis
