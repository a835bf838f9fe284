// Building the analysis' JSON objects quickly. The ordered JSON object keeps its members in a
// vector whose keys are const, so each time it grows it deep-copies every member already added;
// with room reserved up front, members are added without any copy.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "lib/json.h"

namespace brenlo::analysis {

// An empty object with room for `members` members.
inline Json json_record(std::size_t members) {
  Json object = Json::object();
  object.get_ref<Json::object_t&>().reserve(members);
  return object;
}

// Appends a member without looking for an earlier one of the same name: the caller guarantees
// distinct names (a lookup per member would make building a large map quadratic).
inline void append_member(Json& object, const std::string& key, Json value) {
  auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(object.get_ref<Json::object_t&>());
  members.emplace_back(key, std::move(value));
}

// The records as a JSON array, each through its to_json, consumed in the process.
template <typename Item>
Json json_array(std::vector<Item> items) {
  Json array = Json::array();
  array.get_ref<Json::array_t&>().reserve(items.size());
  for (Item& item : items) array.push_back(to_json(std::move(item)));
  return array;
}

}  // namespace brenlo::analysis
