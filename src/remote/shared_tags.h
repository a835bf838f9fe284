// The weighted tags of a remote project's shared documents, heaviest first. The list is asked of
// the service once per service and project and then answered from a process-wide one-entry
// cache, which only a call for another service or project replaces; a failed call leaves it alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "lib/app_error.h"
#include "lib/json.h"

namespace brenlo {

struct SharedTag {
  std::string name;
  std::int64_t weight = 0;  // larger is heavier
};

Json to_json(const SharedTag& tag);

// The weight of one member value: an integer as it is (clamped to the signed 64-bit range), any
// other number truncated toward zero and clamped, anything else 1.
std::int64_t shared_tag_weight(const Json& value);

// The tags of a parsed reply body, sorted. The tag object is the body's "tagData", else its
// "tag_data", else its "data" member (the first present wins, whatever it holds), else the body
// itself; anything but an object there gives no tags. Each member is one tag, in reply order.
std::vector<SharedTag> shared_tags_from_reply(const Json& body);

// Heavier first; equal weights by name in byte order; entries equal in both keep their order.
void sort_shared_tags(std::vector<SharedTag>& tags);

// The tags of the configured project: the cached list when the cache holds this service (its
// base URL exactly as stored) and project, else GET /api/v1/projects/<project>/shared-files/tags,
// whose sorted tags then replace the cache entry. Errors: those of require_remote_config, of the
// remote client with the label "shared-tags", and "标签数据解析失败：<reader's message>" (internal).
Result<std::vector<SharedTag>> list_shared_tags(const AppConfig& config);

}  // namespace brenlo
