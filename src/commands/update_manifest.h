// The update manifest as the service publishes it: reading the generic JSON value into its
// members, each checked for its type. Every member but `version` may be missing or null (both
// mean absent); unknown members are ignored.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "lib/json.h"

namespace brenlo {

struct RawDownload {
  std::optional<std::string> page_url;
  std::optional<std::string> hash_algorithm;
  std::optional<std::string> hash;
};

struct RawUpdateManifest {
  std::optional<std::uint32_t> schema_version;
  std::optional<std::string> edition;
  std::optional<std::string> program_name;
  std::string version;
  std::optional<std::string> pub_date;
  Json notes;  // null when absent
  RawDownload download;
  std::optional<std::string> download_url;
};

// The manifest held by `value`, or a description of the first member of the wrong type (or of a
// value that is no object, or of a missing `version`).
std::expected<RawUpdateManifest, std::string> read_update_manifest(const Json& value);

}  // namespace brenlo
