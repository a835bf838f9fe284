/*
 * Builds the answer's JSON from the inside out: matches into hits, hits into the result. The two
 * inner overloads are local to this code, and overload resolution picks the right one at each
 * level.
 */
#include "search/service/search_result.h"

namespace brenlo::search {
namespace {

Json to_json(const SearchMatch& match) {
  Json json = Json::object();
  // Both branches are made Json because a number and null share no other type; the key is written
  // even when the line is absent.
  json["line"] = match.line ? Json(*match.line) : Json(nullptr);
  json["snippet"] = match.snippet;
  json["heading"] = match.heading ? Json(*match.heading) : Json(nullptr);
  return json;
}

Json to_json(const SearchHit& hit) {
  Json matches = Json::array();
  for (const SearchMatch& match : hit.matches) matches.push_back(to_json(match));
  Json json = Json::object();
  json["path"] = hit.path;
  json["relativePath"] = hit.relative_path;
  json["name"] = hit.name;
  json["matches"] = std::move(matches);
  json["truncated"] = hit.truncated;
  return json;
}

}  // namespace

Json to_json(const SearchResult& result) {
  // Starting from an explicit array makes a search without hits answer [] and not null.
  Json hits = Json::array();
  for (const SearchHit& hit : result.hits) hits.push_back(to_json(hit));
  Json json = Json::object();
  json["field"] = field_name(result.field);
  json["hits"] = std::move(hits);
  json["truncated"] = result.truncated;
  json["skipped"] = result.skipped;
  json["earlyStopped"] = result.early_stopped;
  json["timedOut"] = result.timed_out;
  json["elapsedMs"] = result.elapsed_ms;
  return json;
}

}  // namespace brenlo::search
