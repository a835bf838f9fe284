#include "analysis/link_graph.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "analysis/json_record.h"
#include "analysis/parallel.h"
#include "analysis/path_util.h"
#include "analysis/text_util.h"
#include "lib/text.h"

namespace brenlo::analysis {
namespace {

// The lookups answer a link target's index, or kNoNote.
constexpr std::size_t kNoNote = std::numeric_limits<std::size_t>::max();

// Lookup tables over the link targets: the analysed notes and the notes present but not read, in
// one path order, so a link finds the same note whether or not that note could be read. Keyed by
// Unicode-lower-cased texts.
struct NoteIndex {
  std::vector<const std::string*> paths;     // per target, its stored path
  std::vector<bool> analysed;                // per target, false for a note present but not read
  std::unordered_map<std::string, std::size_t> path_index;  // lower path -> target index (first wins)
  std::vector<std::string> lowercase_paths;                 // in target order
  std::unordered_map<std::string, std::vector<std::size_t>> stem_index;  // lower stem -> target indexes
};

void add_target(NoteIndex& index, const std::string& path, bool analysed) {
  const std::size_t target = index.paths.size();
  index.paths.push_back(&path);
  index.analysed.push_back(analysed);
  std::string lower = unicode_lower(path);
  index.path_index.try_emplace(lower, target);
  index.stem_index[path_file_name(lower, true)].push_back(target);
  index.lowercase_paths.push_back(std::move(lower));
}

// Both lists are taken in their order, merged by path.
NoteIndex index_notes(const std::vector<NoteAnalysis>& notes, const std::vector<std::string>& unread) {
  NoteIndex index;
  index.paths.reserve(notes.size() + unread.size());
  index.lowercase_paths.reserve(notes.size() + unread.size());
  std::size_t note = 0, other = 0;
  while (note < notes.size() || other < unread.size()) {
    if (other == unread.size() || (note < notes.size() && notes[note].path <= unread[other])) {
      add_target(index, notes[note++].path, true);
    } else {
      add_target(index, unread[other++], false);
    }
  }
  return index;
}

std::size_t lookup_path(const NoteIndex& index, const std::string& lower) {
  auto found = index.path_index.find(lower + ".md");
  if (found == index.path_index.end()) found = index.path_index.find(lower);
  if (found == index.path_index.end()) return kNoNote;
  return found->second;
}

// A Markdown target below the source note's folder segments ("/" restarts at the vault's top).
std::string join_relative(std::vector<std::string> segments, const std::string& target) {
  push_path_segments(segments, normalize_slashes(percent_decode_text(target)));
  std::string joined;
  for (const std::string& segment : segments) {
    if (!joined.empty()) joined.push_back('/');
    joined += segment;
  }
  return joined;
}

// By file stem, preferring a note whose folder ends with the target's folder; else by suffix.
// Lower-casing keeps every "/" in place, so the parent of a lower-cased path is the lower-cased
// parent.
std::size_t lookup_by_name(const NoteIndex& index, const std::string& lower_target) {
  const auto candidates = index.stem_index.find(path_file_name(lower_target, true));
  if (candidates != index.stem_index.end()) {
    const std::string hint = path_parent(lower_target);
    if (!hint.empty()) {
      for (const std::size_t candidate : candidates->second) {
        if (path_parent(index.lowercase_paths[candidate]).ends_with(hint)) return candidate;
      }
    }
    return candidates->second.front();
  }
  // The first note whose path ends with "/<target>.md". Such a note's stem is the target's last
  // segment, so only the notes with that stem need the test (every note for an empty segment).
  const std::string suffix = "/" + lower_target + ".md";
  const auto by_suffix = [&](std::size_t note) {
    const std::string& lower_path = index.lowercase_paths[note];
    return lower_path.ends_with(suffix) ? index.path_index.at(lower_path) : kNoNote;
  };
  const std::string last_segment = lower_target.substr(lower_target.rfind('/') + 1);
  if (last_segment.empty()) {
    for (std::size_t note = 0; note < index.lowercase_paths.size(); ++note) {
      if (const std::size_t found = by_suffix(note); found != kNoNote) return found;
    }
    return kNoNote;
  }
  const auto same_stem = index.stem_index.find(last_segment);
  if (same_stem == index.stem_index.end()) return kNoNote;
  for (const std::size_t note : same_stem->second) {
    if (const std::size_t found = by_suffix(note); found != kNoNote) return found;
  }
  return kNoNote;
}

// `source_folder` holds the segments of the linking note's folder.
std::size_t resolve_link(const NoteIndex& index, const std::vector<std::string>& source_folder, const NoteLink& link) {
  if (link.target.empty()) return kNoNote;
  const std::string lower_target = unicode_lower(link.target);
  const std::string direct =
      link.kind == LinkKind::Wiki ? lower_target : unicode_lower(join_relative(source_folder, link.target));
  if (const std::size_t found = lookup_path(index, direct); found != kNoNote) return found;
  return lookup_by_name(index, lower_target);
}

// What one note's links give the graph, worked out for every note independently.
struct NoteLinks {
  std::vector<std::size_t> resolved;  // per link: the linked target's index, kNoNote when broken
  std::vector<GraphEdge> edges;
  std::vector<BrokenLink> broken;
};

NoteLinks resolve_note_links(const NoteIndex& index, const NoteAnalysis& note) {
  NoteLinks out;
  std::vector<std::string> source_folder;
  push_path_segments(source_folder, path_parent(note.path));
  out.resolved.reserve(note.internal_links.size());
  out.edges.reserve(note.internal_links.size());
  for (const NoteLink& link : note.internal_links) {
    const std::size_t resolved = resolve_link(index, source_folder, link);
    out.resolved.push_back(resolved);
    const bool broken = resolved == kNoNote;
    if (broken) out.broken.push_back({note.path, link});
    out.edges.push_back({note.path, link.raw, link.target, link.line,
                         broken ? std::nullopt : std::optional<std::string>(*index.paths[resolved]), link.kind});
  }
  return out;
}

}  // namespace

LinkList& link_list(LinkMap& map, const std::string& key) {
  const auto [entry, inserted] = map.lists.try_emplace(key);
  if (inserted) map.keys.push_back(key);
  return entry->second;
}

void push_unique_string(LinkList& list, std::string_view text) {
  // Most lists are short: a scan beats hashing until a list grows long.
  constexpr std::size_t kScanLimit = 16;
  if (list.items.size() < kScanLimit) {
    if (std::find(list.items.begin(), list.items.end(), text) != list.items.end()) return;
    list.items.emplace_back(text);
    if (list.items.size() == kScanLimit) list.seen.insert(list.items.begin(), list.items.end());
    return;
  }
  if (list.seen.emplace(text).second) list.items.emplace_back(text);
}

bool is_orphan(const LinkMap& outgoing, const LinkMap& backlinks, const std::string& path) {
  const auto has_links = [&](const LinkMap& map) {
    const auto found = map.lists.find(path);
    return found != map.lists.end() && !found->second.items.empty();
  };
  return !has_links(outgoing) && !has_links(backlinks);
}

LinkGraph build_link_graph(const std::vector<NoteAnalysis>& notes, const std::vector<std::string>& unread) {
  const NoteIndex index = index_notes(notes, unread);
  // Resolving reads the index only: the notes are resolved on a few threads.
  std::vector<NoteLinks> per_note(notes.size());
  for_each_index_in_parallel(notes.size(), [&](std::size_t i) { per_note[i] = resolve_note_links(index, notes[i]); });

  LinkGraph graph;
  std::size_t link_count = 0;
  for (const NoteAnalysis& note : notes) link_count += note.internal_links.size();
  graph.edges.reserve(link_count);
  std::vector<LinkList*> outgoing_of(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) outgoing_of[i] = &link_list(graph.outgoing, notes[i].path);
  // Every analysed note has a backlink list, in note order; an unread note gets one once linked.
  std::vector<LinkList*> backlinks_of(index.paths.size(), nullptr);
  for (std::size_t target = 0; target < index.paths.size(); ++target) {
    if (index.analysed[target]) backlinks_of[target] = &link_list(graph.backlinks, *index.paths[target]);
  }
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const NoteAnalysis& note = notes[i];
    NoteLinks& links = per_note[i];
    for (std::size_t k = 0; k < note.internal_links.size(); ++k) {
      const std::size_t resolved = links.resolved[k];
      const bool broken = resolved == kNoNote;
      const std::string& key = broken ? note.internal_links[k].target : *index.paths[resolved];
      push_unique_string(*outgoing_of[i], key);
      LinkList* backlinks = broken ? &link_list(graph.backlinks, key) : backlinks_of[resolved];
      if (backlinks == nullptr) backlinks = backlinks_of[resolved] = &link_list(graph.backlinks, key);
      push_unique_string(*backlinks, note.path);
    }
    std::move(links.edges.begin(), links.edges.end(), std::back_inserter(graph.edges));
    std::move(links.broken.begin(), links.broken.end(), std::back_inserter(graph.broken_links));
  }
  for (const NoteAnalysis& note : notes) {
    if (is_orphan(graph.outgoing, graph.backlinks, note.path)) graph.orphans.push_back(note.path);
  }
  std::sort(graph.orphans.begin(), graph.orphans.end());
  return graph;
}

Json to_json(LinkMap map) {
  Json json = json_record(map.keys.size());
  for (const std::string& key : map.keys) append_member(json, key, Json(std::move(map.lists.at(key).items)));
  return json;
}

Json to_json(GraphEdge edge) {
  Json json = json_record(6);
  json["source"] = std::move(edge.source);
  json["raw"] = std::move(edge.raw);
  json["target"] = std::move(edge.target);
  json["kind"] = link_kind_name(edge.kind);
  json["line"] = edge.line;
  json["resolved"] = edge.resolved ? Json(std::move(*edge.resolved)) : Json(nullptr);
  return json;
}

Json to_json(BrokenLink broken) {
  Json json = json_record(2);
  json["source"] = std::move(broken.source);
  json["link"] = to_json(std::move(broken.link));
  return json;
}

Json to_json(LinkGraph graph) {
  Json json = json_record(5);
  json["edges"] = json_array(std::move(graph.edges));
  json["outgoing"] = to_json(std::move(graph.outgoing));
  json["backlinks"] = to_json(std::move(graph.backlinks));
  json["brokenLinks"] = json_array(std::move(graph.broken_links));
  json["orphans"] = std::move(graph.orphans);
  return json;
}

}  // namespace brenlo::analysis
