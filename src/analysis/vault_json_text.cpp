/*
 * Serialises a finished vault analysis by appending to one growing string, from the root folder
 * down to the single link. The writers take that string by reference and return nothing, so they
 * cannot report a failure; the UTF-8 check therefore runs before the first byte is written. Each
 * record's writer puts out its own braces and members, while the list helpers place the commas
 * between elements. Member names and their order are spelled out by hand, so a change to the JSON
 * value's form has to be repeated here for both to give the same bytes.
 */
#include "analysis/vault_json_text.h"

#include <initializer_list>
#include <string_view>

#include "lib/json_writer.h"
#include "lib/text.h"

namespace brenlo::analysis {
namespace {

// Writes `"key":`; the keys are constants without characters to escape.
void key(std::string& out, std::string_view name) {
  out += '"';
  out += name;
  out += "\":";
}

// An absent text stays in the object as null, so the member is there either way. A text that is
// present but empty is written as "" and remains distinct from null.
void string_or_null(std::string& out, const std::optional<std::string>& text) {
  if (text) append_json_string(out, *text);
  else out += "null";
}

// The comma goes before each item but the first, so an empty vector gives [] and no comma trails.
// `write_item` is handed the item alone: it has to append exactly one JSON value to the same
// `out`, which the callers' lambdas capture.
template <typename Item, typename WriteItem>
void array(std::string& out, const std::vector<Item>& items, WriteItem write_item) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    write_item(items[i]);
  }
  out += ']';
}

void string_array(std::string& out, const std::vector<std::string>& items) {
  array(out, items, [&](const std::string& item) { append_json_string(out, item); });
}

// The name is a view and owns nothing; the callers here pass string literals, which outlive the
// call. Braced initialisation refuses narrowing, so a signed variable used as a count would not
// compile.
struct Counter {
  std::string_view name;
  std::uint64_t value;
};

// An object of unsigned counts, in the order given.
void counters(std::string& out, std::initializer_list<Counter> members) {
  out += '{';
  // Two members, a of 1 and b of 2, come out as {"a":1,"b":2}; an empty list gives {}.
  bool first = true;
  for (const Counter& member : members) {
    if (!first) out += ',';
    first = false;
    key(out, member.name);
    append_json_u64(out, member.value);
  }
  out += '}';
}

void write_options(std::string& out, const AnalysisOptions& options) {
  out += "{\"includeCodeBlocks\":";
  out += options.include_code_blocks ? "true" : "false";
  out += ",\"referenceLinks\":";
  out += options.reference_links ? "true" : "false";
  out += ",\"assetExtensions\":";
  string_array(out, options.asset_extensions);
  out += ",\"excludedDirs\":";
  string_array(out, options.excluded_dirs);
  out += '}';
}

// The order of the pairs is the order in the text, so moving one changes the output even though
// the counts stay the same.
void write_summary(std::string& out, const VaultSummary& s) {
  counters(out, {{"files", s.files},
                 {"bytes", s.bytes},
                 {"lines", s.lines},
                 {"characters", s.characters},
                 {"words", s.words},
                 {"internalLinks", s.internal_links},
                 {"internalLinkOccurrences", s.internal_link_occurrences},
                 {"uniqueTargets", s.unique_targets},
                 {"brokenLinks", s.broken_links},
                 {"orphans", s.orphans},
                 {"images", s.images},
                 {"codeBlocks", s.code_blocks},
                 {"skipped", s.skipped}});
}

// The reason goes out by name, not by number, so reordering the enumerators leaves the text
// unchanged.
void write_skipped(std::string& out, const SkippedNote& skipped) {
  out += "{\"path\":";
  append_json_string(out, skipped.path);
  out += ",\"reason\":";
  append_json_string(out, skip_reason_name(skipped.reason));
  out += ",\"detail\":";
  append_json_string(out, skipped.detail);
  out += '}';
}

void write_heading(std::string& out, const NoteHeading& heading) {
  out += "{\"level\":";
  append_json_u64(out, heading.level);
  out += ",\"text\":";
  append_json_string(out, heading.text);
  out += ",\"slug\":";
  append_json_string(out, heading.slug);
  out += ",\"line\":";
  append_json_u64(out, heading.line);
  out += '}';
}

// Serves both a note's own links and the link nested in each broken link of the graph, so a member
// added here appears in both places.
void write_link(std::string& out, const NoteLink& link) {
  out += "{\"raw\":";
  append_json_string(out, link.raw);
  out += ",\"target\":";
  append_json_string(out, link.target);
  out += ",\"label\":";
  append_json_string(out, link.label);
  out += ",\"anchor\":";
  string_or_null(out, link.anchor);
  out += ",\"kind\":";
  append_json_string(out, link_kind_name(link.kind));
  out += ",\"line\":";
  append_json_u64(out, link.line);
  out += '}';
}

void write_excluded(std::string& out, const ExcludedLinkCounts& c) {
  counters(out, {{"image", c.image},
                 {"external", c.external},
                 {"absolute", c.absolute},
                 {"anchor", c.anchor},
                 {"asset", c.asset},
                 {"empty", c.empty},
                 {"other", c.other}});
}

void write_note(std::string& out, const NoteAnalysis& note) {
  out += "{\"path\":";
  append_json_string(out, note.path);
  out += ",\"name\":";
  append_json_string(out, note.name);
  out += ",\"title\":";
  append_json_string(out, note.title);
  out += ",\"size\":";
  append_json_u64(out, note.size);
  out += ",\"lines\":";
  append_json_u64(out, note.lines);
  out += ",\"characters\":";
  append_json_u64(out, note.characters);
  out += ",\"words\":";
  append_json_u64(out, note.words);
  out += ",\"headings\":";
  array(out, note.headings, [&](const NoteHeading& heading) { write_heading(out, heading); });
  out += ",\"tags\":";
  string_array(out, note.tags);
  out += ",\"frontMatter\":";
  out += note.front_matter.dump();  // small, and its numbers are written the library's way
  out += ",\"internalLinks\":";
  array(out, note.internal_links, [&](const NoteLink& link) { write_link(out, link); });
  out += ",\"internalLinkTargets\":";
  string_array(out, note.internal_link_targets);
  out += ",\"internalLinkCount\":";
  // This count and the next are the sizes of the two lists just written, not stored numbers, so
  // they cannot disagree with them. A note with three links and two targets gets internalLinkCount
  // 2 and internalLinkOccurrences 3.
  append_json_u64(out, note.internal_link_targets.size());
  out += ",\"internalLinkOccurrences\":";
  append_json_u64(out, note.internal_links.size());
  out += ",\"excludedLinks\":";
  write_excluded(out, note.excluded_links);
  out += ",\"images\":";
  append_json_u64(out, note.images);
  out += ",\"codeBlocks\":";
  append_json_u64(out, note.code_blocks);
  out += ",\"codeLines\":";
  append_json_u64(out, note.code_lines);
  out += '}';
}

// The order comes from `keys`, not from the lookup table in `lists`. A list whose key is missing
// from `keys` is not written, and a key held twice there would give the object the same member
// twice.
void write_link_map(std::string& out, const LinkMap& map) {
  out += '{';
  for (std::size_t i = 0; i < map.keys.size(); ++i) {
    if (i > 0) out += ',';
    // These member names are data, so they are escaped as strings; key() would copy a quote or
    // backslash unchanged and break the text.
    append_json_string(out, map.keys[i]);
    out += ':';
    // Each key needs an entry in `lists`, even if its list is empty, which gives [].
    string_array(out, map.lists.at(map.keys[i]).items);
  }
  out += '}';
}

void write_edge(std::string& out, const GraphEdge& edge) {
  out += "{\"source\":";
  append_json_string(out, edge.source);
  out += ",\"raw\":";
  append_json_string(out, edge.raw);
  out += ",\"target\":";
  append_json_string(out, edge.target);
  out += ",\"kind\":";
  append_json_string(out, link_kind_name(edge.kind));
  out += ",\"line\":";
  append_json_u64(out, edge.line);
  out += ",\"resolved\":";
  // Null when the edge holds no resolved text; the edge itself is still listed.
  string_or_null(out, edge.resolved);
  out += '}';
}

void write_graph(std::string& out, const LinkGraph& graph) {
  out += "{\"edges\":";
  array(out, graph.edges, [&](const GraphEdge& edge) { write_edge(out, edge); });
  out += ",\"outgoing\":";
  write_link_map(out, graph.outgoing);
  out += ",\"backlinks\":";
  write_link_map(out, graph.backlinks);
  out += ",\"brokenLinks\":";
  // The whole link sits one level down under "link", unlike an edge, which has the link's raw
  // text, target, kind and line beside its source.
  array(out, graph.broken_links, [&](const BrokenLink& broken) {
    out += "{\"source\":";
    append_json_string(out, broken.source);
    out += ",\"link\":";
    write_link(out, broken.link);
    out += '}';
  });
  out += ",\"orphans\":";
  string_array(out, graph.orphans);
  out += '}';
}

// Every text of the analysis comes from the root, a note's path or a note's text (checked when
// the note was read), so these are the only ones left to check.
bool texts_are_utf8(const VaultAnalysis& analysis) {
  if (!is_valid_utf8(analysis.root)) return false;
  for (const NoteAnalysis& note : analysis.files) {
    if (!is_valid_utf8(note.path)) return false;
  }
  for (const SkippedNote& note : analysis.skipped) {
    // The detail is checked as well as the path, since it repeats words that come from outside the
    // analysis.
    if (!is_valid_utf8(note.path) || !is_valid_utf8(note.detail)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> vault_analysis_json_text(const VaultAnalysis& analysis) {
  if (!texts_are_utf8(analysis)) return std::nullopt;
  std::string out;
  std::uint64_t bytes = 0;
  for (const NoteAnalysis& note : analysis.files) bytes += note.size;
  // One reservation sized from the notes, to spare repeated copying as the text grows: ten notes
  // of 1000 bytes reserve 10000 * 2 + 4096 = 24096 bytes. It is an estimate and no limit; a longer
  // text makes the string grow as usual.
  out.reserve(bytes * 2 + 4096);
  out += "{\"root\":";
  append_json_string(out, analysis.root);
  out += ",\"generatedAt\":";
  append_json_string(out, analysis.generated_at);
  out += ",\"options\":";
  write_options(out, analysis.options);
  out += ",\"summary\":";
  // The summary is computed from the record at this point, so it describes the same files, graph
  // and skipped notes that are written after it.
  write_summary(out, compute_vault_summary(analysis));
  out += ",\"files\":";
  array(out, analysis.files, [&](const NoteAnalysis& note) { write_note(out, note); });
  out += ",\"graph\":";
  write_graph(out, analysis.graph);
  out += ",\"skipped\":";
  array(out, analysis.skipped, [&](const SkippedNote& note) { write_skipped(out, note); });
  out += '}';
  return out;
}

}  // namespace brenlo::analysis
