#include "analysis/link_graph.h"

#include <algorithm>

#include "analysis/path_util.h"
#include "analysis/text_util.h"

namespace brenlo::analysis {
namespace {

// Lookup tables over the notes, keyed by Unicode-lower-cased texts.
struct NoteIndex {
  std::unordered_map<std::string, std::string> path_index;  // lower path -> path (first wins)
  std::vector<std::string> lowercase_paths;
  std::unordered_map<std::string, std::vector<std::string>> stem_index;  // lower stem -> paths
};

NoteIndex index_notes(const std::vector<NoteAnalysis>& notes) {
  NoteIndex index;
  for (const NoteAnalysis& note : notes) {
    std::string lower = unicode_lower(note.path);
    index.path_index.try_emplace(lower, note.path);
    index.lowercase_paths.push_back(std::move(lower));
    index.stem_index[unicode_lower(path_file_name(note.path, true))].push_back(note.path);
  }
  return index;
}

std::optional<std::string> lookup_path(const NoteIndex& index, const std::string& candidate) {
  const std::string lower = unicode_lower(candidate);
  auto found = index.path_index.find(lower + ".md");
  if (found == index.path_index.end()) found = index.path_index.find(lower);
  if (found == index.path_index.end()) return std::nullopt;
  return found->second;
}

// A Markdown target relative to the source note's folder ("/" restarts at the vault's top).
std::string join_relative(const std::string& source_path, const std::string& target) {
  std::vector<std::string> segments;
  push_path_segments(segments, path_parent(source_path));
  push_path_segments(segments, normalize_slashes(percent_decode(target)));
  std::string joined;
  for (const std::string& segment : segments) {
    if (!joined.empty()) joined.push_back('/');
    joined += segment;
  }
  return joined;
}

// By file stem, preferring a note whose folder ends with the target's folder; else by suffix.
std::optional<std::string> lookup_by_name(const NoteIndex& index, const std::string& target) {
  const std::string lower = unicode_lower(target);
  const auto candidates = index.stem_index.find(path_file_name(lower, true));
  if (candidates != index.stem_index.end()) {
    const std::string hint = path_parent(lower);
    if (!hint.empty()) {
      for (const std::string& candidate : candidates->second) {
        if (unicode_lower(path_parent(candidate)).ends_with(hint)) return candidate;
      }
    }
    return candidates->second.front();
  }
  const std::string suffix = "/" + lower + ".md";
  for (const std::string& path : index.lowercase_paths) {
    if (path.ends_with(suffix)) return index.path_index.at(path);
  }
  return std::nullopt;
}

std::optional<std::string> resolve_link(const NoteIndex& index, const std::string& source_path, const NoteLink& link) {
  if (link.target.empty()) return std::nullopt;
  const std::string direct =
      link.kind == LinkKind::Wiki ? link.target : join_relative(source_path, link.target);
  if (auto found = lookup_path(index, direct)) return found;
  return lookup_by_name(index, link.target);
}

template <typename Item>
Json json_array(const std::vector<Item>& items) {
  Json array = Json::array();
  for (const Item& item : items) array.push_back(to_json(item));
  return array;
}

}  // namespace

LinkList& link_list(LinkMap& map, const std::string& key) {
  const auto [entry, inserted] = map.lists.try_emplace(key);
  if (inserted) map.keys.push_back(key);
  return entry->second;
}

void push_unique_string(LinkList& list, std::string_view text) {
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
  for (const NoteAnalysis& note : notes) {
    link_list(graph.outgoing, note.path);
    link_list(graph.backlinks, note.path);
  }
  for (const NoteAnalysis& note : notes) {
    for (const NoteLink& link : note.internal_links) {
      std::optional<std::string> resolved = resolve_link(index, note.path, link);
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

Json to_json(const LinkMap& map) {
  Json json = Json::object();
  // The keys are distinct already: append them directly, since looking each one up first in
  // the ordered object would cost time quadratic in the number of notes.
  auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(json.get_ref<Json::object_t&>());
  members.reserve(map.keys.size());
  for (const std::string& key : map.keys) members.emplace_back(key, Json(map.lists.at(key).items));
  return json;
}

Json to_json(const GraphEdge& edge) {
  Json json = Json::object();
  json["source"] = edge.source;
  json["raw"] = edge.raw;
  json["target"] = edge.target;
  json["kind"] = link_kind_name(edge.kind);
  json["line"] = edge.line;
  json["resolved"] = edge.resolved ? Json(*edge.resolved) : Json(nullptr);
  return json;
}

Json to_json(const BrokenLink& broken) {
  Json json = Json::object();
  json["source"] = broken.source;
  json["link"] = to_json(broken.link);
  return json;
}

Json to_json(const LinkGraph& graph) {
  Json json = Json::object();
  json["edges"] = json_array(graph.edges);
  json["outgoing"] = to_json(graph.outgoing);
  json["backlinks"] = to_json(graph.backlinks);
  json["brokenLinks"] = json_array(graph.broken_links);
  json["orphans"] = graph.orphans;
  return json;
}

}  // namespace brenlo::analysis
