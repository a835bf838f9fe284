// The link graph of a set of analysed notes: every internal link resolved to a note (by path, by
// relative path for Markdown links, by file stem with an optional folder hint, by path suffix)
// or reported broken, the outgoing links and backlinks of every note, and the orphans (notes
// with neither). Paths are the notes' relative paths, in their stored letter case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/file_analyzer.h"
#include "analysis/link_extractor.h"
#include "lib/json.h"

namespace brenlo::analysis {

// A list of distinct texts in first-insertion order.
struct LinkList {
  std::vector<std::string> items;
  std::unordered_set<std::string> seen;  // the items, kept only once the list is long
};

// Texts mapped to lists, in first-insertion order of the keys.
struct LinkMap {
  std::vector<std::string> keys;
  std::unordered_map<std::string, LinkList> lists;
};

struct GraphEdge {
  std::string source;  // the linking note's path
  std::string raw;
  std::string target;
  std::uint64_t line = 0;
  std::optional<std::string> resolved;  // the linked note's path
  LinkKind kind = LinkKind::Wiki;
};

struct BrokenLink {
  std::string source;
  NoteLink link;
};

struct LinkGraph {
  std::vector<GraphEdge> edges;  // note order, then link order
  LinkMap outgoing;   // note path -> distinct link keys (resolved path, or target when broken)
  LinkMap backlinks;  // link key -> distinct paths of the notes linking to it
  std::vector<BrokenLink> broken_links;
  std::vector<std::string> orphans;  // ascending byte order
};

// Builds the graph of `notes` (in the order given, normally ascending path order); the links are
// resolved on a few threads. Never fails.
// `unread` lists, in ascending path order, notes that exist but were not read (too large, not
// permitted ...): a link resolves to such a note as to any other, so it is not broken, and the
// note gets backlinks once linked. Having no known links of its own, it has no outgoing list, no
// edge of its own and is never called an orphan.
LinkGraph build_link_graph(const std::vector<NoteAnalysis>& notes, const std::vector<std::string>& unread = {});

// The list under `key`, appended with an empty list when the key is new.
LinkList& link_list(LinkMap& map, const std::string& key);

// Appends `text` unless the list holds it already.
void push_unique_string(LinkList& list, std::string_view text);

// True when the note has no outgoing link and no backlink (a missing entry counts as none).
bool is_orphan(const LinkMap& outgoing, const LinkMap& backlinks, const std::string& path);

// The records are consumed: their texts move into the JSON values.
Json to_json(LinkMap map);
Json to_json(GraphEdge edge);
Json to_json(BrokenLink broken);
Json to_json(LinkGraph graph);

}  // namespace brenlo::analysis
