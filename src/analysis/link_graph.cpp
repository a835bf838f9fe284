#include "analysis/link_graph.h"

#include <algorithm>

#include "analysis/json_record.h"
#include "analysis/path_util.h"
#include "analysis/text_util.h"

namespace brenlo::analysis {
namespace {

// Lookup tables over the notes, keyed by Unicode-lower-cased texts.
struct NoteIndex {
  std::unordered_map<std::string, std::string> path_index;  // lower path -> path (first wins)
  std::vector<std::string> lowercase_paths;                 // in note order
  std::unordered_map<std::string, std::vector<std::size_t>> stem_index;  // lower stem -> note indexes
  const std::vector<NoteAnalysis>* notes = nullptr;
};

NoteIndex index_notes(const std::vector<NoteAnalysis>& notes) {
  NoteIndex index;
  index.notes = &notes;
  index.lowercase_paths.reserve(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    std::string lower = unicode_lower(notes[i].path);
    index.path_index.try_emplace(lower, notes[i].path);
    index.stem_index[path_file_name(lower, true)].push_back(i);
    index.lowercase_paths.push_back(std::move(lower));
  }
  return index;
}

std::optional<std::string> lookup_path(const NoteIndex& index, const std::string& lower) {
  auto found = index.path_index.find(lower + ".md");
  if (found == index.path_index.end()) found = index.path_index.find(lower);
  if (found == index.path_index.end()) return std::nullopt;
  return found->second;
}

// A Markdown target below the source note's folder segments ("/" restarts at the vault's top).
std::string join_relative(std::vector<std::string> segments, const std::string& target) {
  push_path_segments(segments, normalize_slashes(percent_decode(target)));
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
std::optional<std::string> lookup_by_name(const NoteIndex& index, const std::string& lower_target) {
  const auto candidates = index.stem_index.find(path_file_name(lower_target, true));
  if (candidates != index.stem_index.end()) {
    const std::string hint = path_parent(lower_target);
    if (!hint.empty()) {
      for (const std::size_t candidate : candidates->second) {
        if (path_parent(index.lowercase_paths[candidate]).ends_with(hint)) return (*index.notes)[candidate].path;
      }
    }
    return (*index.notes)[candidates->second.front()].path;
  }
  // The first note whose path ends with "/<target>.md". Such a note's stem is the target's last
  // segment, so only the notes with that stem need the test (every note for an empty segment).
  const std::string suffix = "/" + lower_target + ".md";
  const auto by_suffix = [&](std::size_t note) -> std::optional<std::string> {
    const std::string& lower_path = index.lowercase_paths[note];
    if (!lower_path.ends_with(suffix)) return std::nullopt;
    return index.path_index.at(lower_path);
  };
  const std::string last_segment = lower_target.substr(lower_target.rfind('/') + 1);
  if (last_segment.empty()) {
    for (std::size_t note = 0; note < index.lowercase_paths.size(); ++note) {
      if (auto found = by_suffix(note)) return found;
    }
    return std::nullopt;
  }
  const auto same_stem = index.stem_index.find(last_segment);
  if (same_stem == index.stem_index.end()) return std::nullopt;
  for (const std::size_t note : same_stem->second) {
    if (auto found = by_suffix(note)) return found;
  }
  return std::nullopt;
}

// `source_folder` holds the segments of the linking note's folder.
std::optional<std::string> resolve_link(const NoteIndex& index, const std::vector<std::string>& source_folder,
                                        const NoteLink& link) {
  if (link.target.empty()) return std::nullopt;
  const std::string lower_target = unicode_lower(link.target);
  const std::string direct =
      link.kind == LinkKind::Wiki ? lower_target : unicode_lower(join_relative(source_folder, link.target));
  if (auto found = lookup_path(index, direct)) return found;
  return lookup_by_name(index, lower_target);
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

LinkGraph build_link_graph(const std::vector<NoteAnalysis>& notes) {
  const NoteIndex index = index_notes(notes);
  LinkGraph graph;
  std::size_t link_count = 0;
  for (const NoteAnalysis& note : notes) link_count += note.internal_links.size();
  graph.edges.reserve(link_count);
  for (const NoteAnalysis& note : notes) {
    link_list(graph.outgoing, note.path);
    link_list(graph.backlinks, note.path);
  }
  for (const NoteAnalysis& note : notes) {
    std::vector<std::string> source_folder;
    push_path_segments(source_folder, path_parent(note.path));
    for (const NoteLink& link : note.internal_links) {
      std::optional<std::string> resolved = resolve_link(index, source_folder, link);
      const std::string& key = resolved ? *resolved : link.target;
      push_unique_string(link_list(graph.outgoing, note.path), key);
      push_unique_string(link_list(graph.backlinks, key), note.path);
      if (!resolved) graph.broken_links.push_back({note.path, link});
      graph.edges.push_back({note.path, link.raw, link.target, link.line, std::move(resolved), link.kind});
    }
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
