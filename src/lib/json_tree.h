// Building a JSON value from text in time linear in the text. The library's own builder finds
// each key of an object by walking the members before it (objects keep insertion order), so one
// object of n keys costs n² comparisons: 80,000 keys in a request nobody reads held the program
// for over a minute. This builder looks keys up in a hash table once an object passes a few keys.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "lib/json.h"

namespace brenlo {

// What to do with an object that names a key twice.
struct RepeatedKeyRule {
  bool refuse = false;   // false: the key keeps its first place and takes the last value
  int allowed_at = 0;    // when refusing: the depth whose keys may still repeat (top-level keys: 1)
};

struct JsonBuildError {
  std::string message;               // the parser's, or "an object names the same key twice"
  std::optional<std::size_t> byte;   // for a syntax error: where the parser stopped, counted from 1
};

// Parses `text` strictly into a value, as Json::parse does (same values, same messages), in
// linear time. Does not check the nesting depth: the caller does (json_nesting_error), since the
// value is built on the heap but freed recursively.
std::expected<Json, JsonBuildError> build_json(std::string_view text, RepeatedKeyRule repeats = {});

}  // namespace brenlo
