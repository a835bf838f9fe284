/*
 * Fetches the tag weights of a remote project's shared documents and turns them into a sorted
 * list. A call first needs a usable remote config, then tries the one-entry cache; on a miss it
 * sends a GET, parses the reply, picks out the tag object, weighs and sorts its members and stores
 * the result. A failure on the way returns before the store, so the entry changes on success
 * alone.
 */
#include "remote/shared_tags.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "remote/remote_client.h"
#include "remote/shared_query.h"

namespace brenlo {
namespace {

// Which service and project a cached list belongs to. Kept as two texts rather than one joined
// key, since a base URL or a project id may itself hold any separator.
struct TagCacheKey {
  std::string base_url;  // as stored, trailing "/" included
  std::string project_id;  // trimmed

  bool operator==(const TagCacheKey&) const = default;
};

struct TagCacheEntry {
  TagCacheKey key;
  std::vector<SharedTag> tags;
};

// The mutex is held only to compare and copy, never across a request.
struct TagCache {
  std::mutex mutex;
  std::optional<TagCacheEntry> entry;
};

TagCache SHARED_TAG_CACHE;

// Answers a copy made under the lock, so the caller may move from it or change it without touching
// the entry.
std::optional<std::vector<SharedTag>> cached_tags(const TagCacheKey& key) {
  std::lock_guard lock(SHARED_TAG_CACHE.mutex);
  if (SHARED_TAG_CACHE.entry && SHARED_TAG_CACHE.entry->key == key) return SHARED_TAG_CACHE.entry->tags;
  return std::nullopt;
}

// Two threads that miss together both send a request; whichever stores last owns the entry, even
// when their keys differ.
void cache_tags(TagCacheKey key, std::vector<SharedTag> tags) {
  std::lock_guard lock(SHARED_TAG_CACHE.mutex);
  SHARED_TAG_CACHE.entry = TagCacheEntry{std::move(key), std::move(tags)};
}

std::int64_t truncate_to_int64(double number) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  // 2^63 itself does not fit while -2^63 does, hence >= here and < below; the cast then gets a
  // value in range: 2.9 gives 2 and -2.9 gives -2.
  if (number >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  if (number < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(number));
}

// The answer refers into `body`, or is `body` itself, so it must not outlive it.
const Json& tag_object(const Json& body) {
  if (body.is_object()) {
    for (const char* name : {"tagData", "tag_data", "data"}) {
      if (const auto member = body.find(name); member != body.end()) return *member;
    }
  }
  return body;
}

}  // namespace

Json to_json(const SharedTag& tag) {
  Json out = Json::object();
  out["name"] = tag.name;
  out["weight"] = tag.weight;
  return out;
}

std::int64_t shared_tag_weight(const Json& value) {
  // Must come before the signed test, which accepts unsigned numbers too: 9223372036854775808
  // would there turn negative instead of being held at 9223372036854775807.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(number, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return truncate_to_int64(value.get<double>());
  return 1;
}

std::vector<SharedTag> shared_tags_from_reply(const Json& body) {
  const Json& tags_value = tag_object(body);
  std::vector<SharedTag> tags;
  if (!tags_value.is_object()) return tags;
  tags.reserve(tags_value.size());
  for (const auto& [name, value] : tags_value.items()) tags.push_back({name, shared_tag_weight(value)});
  sort_shared_tags(tags);
  return tags;
}

void sort_shared_tags(std::vector<SharedTag>& tags) {
  std::ranges::stable_sort(tags, [](const SharedTag& a, const SharedTag& b) {
    if (a.weight != b.weight) return a.weight > b.weight;
    return a.name < b.name;
  });
}

Result<std::vector<SharedTag>> list_shared_tags(const AppConfig& config) {
  auto project = require_remote_config(config);
  if (!project) return fail(project.error());
  TagCacheKey key{config.remote.base_url, *project};
  if (auto cached = cached_tags(key)) return std::move(*cached);

  const RemoteRequest request{"GET", "/api/v1/projects/" + *project + "/shared-files/tags", {}, {}, {}};
  auto text = fetch_remote_text(config, request, "shared-tags");
  if (!text) return fail(text.error());
  auto body = parse_json_reply(*text);
  if (!body) return fail(internal_error("标签数据解析失败：" + body.error()));
  std::vector<SharedTag> tags = shared_tags_from_reply(*body);
  // An empty list is stored too, so a reply without a tag object is answered from the cache until
  // another key replaces it.
  cache_tags(std::move(key), tags);
  return tags;
}

}  // namespace brenlo
