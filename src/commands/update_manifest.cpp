/*
 * Turns a generic JSON object into typed members through small readers that join a lookup with a
 * type check. A reader has three outcomes in one type: an error text, an empty optional or a
 * value. `read_update_manifest` returns an error at once and moves the other outcomes into its
 * result. The checks run in a fixed order, so when two members are wrong, the earlier check
 * decides the text the caller gets.
 */
#include "commands/update_manifest.h"

#include <limits>

namespace brenlo {
namespace {

using Failure = std::unexpected<std::string>;

std::string wrong_type(std::string_view member, std::string_view expected, const Json& found) {
  return "invalid type for `" + std::string(member) + "`: expected " + std::string(expected) + ", found " +
         (found.is_number() ? found.dump() : std::string(found.type_name()));
}

// A text member: missing or null is absent.
std::expected<std::optional<std::string>, std::string> optional_text(const Json& object, std::string_view member) {
  const auto found = object.find(member);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) return Failure(wrong_type(member, "a string", *found));
  return found->get<std::string>();
}

std::expected<std::optional<std::uint32_t>, std::string> optional_u32(const Json& object, std::string_view member) {
  const auto found = object.find(member);
  if (found == object.end() || found->is_null()) return std::nullopt;
  // The sign test stops -1 and 1.5; 4294967296 passes it and is refused by the range test, without
  // which the cast below would turn it into 0.
  if (!found->is_number_unsigned() || found->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return Failure(wrong_type(member, "an unsigned 32-bit integer", *found));
  }
  return static_cast<std::uint32_t>(found->get<std::uint64_t>());
}

std::expected<RawDownload, std::string> read_download(const Json& manifest) {
  const auto found = manifest.find("download");
  // Three empty optionals stand for an absent `download`, so callers cannot tell it from an empty
  // object.
  if (found == manifest.end() || found->is_null()) return RawDownload{};
  if (!found->is_object()) return Failure(wrong_type("download", "an object", *found));
  RawDownload download;
  for (auto [member, field] : {std::pair{"page_url", &download.page_url},
                               std::pair{"hash_algorithm", &download.hash_algorithm},
                               std::pair{"hash", &download.hash}}) {
    auto value = optional_text(*found, member);
    // The prefix keeps the nesting visible: a 5 in `hash` gives "in `download`: invalid type for
    // `hash`: expected a string, found 5".
    if (!value) return Failure("in `download`: " + value.error());
    *field = std::move(*value);
  }
  return download;
}

}  // namespace

std::expected<RawUpdateManifest, std::string> read_update_manifest(const Json& value) {
  if (!value.is_object()) return Failure(wrong_type("manifest", "an object", value));
  RawUpdateManifest manifest;
  auto schema_version = optional_u32(value, "schema_version");
  if (!schema_version) return Failure(schema_version.error());
  manifest.schema_version = *schema_version;

  // The pairs hold pointers into `manifest`, so the loop fills the result in place.
  for (auto [member, field] : {std::pair{"edition", &manifest.edition},
                               std::pair{"program_name", &manifest.program_name}}) {
    auto text = optional_text(value, member);
    if (!text) return Failure(text.error());
    *field = std::move(*text);
  }
  auto version = optional_text(value, "version");
  if (!version) return Failure(version.error());
  // This must come before the double dereference below, which is undefined on an empty optional.
  // An empty string counts as present and passes.
  if (!*version) return Failure("missing field `version`");
  manifest.version = std::move(**version);

  auto pub_date = optional_text(value, "pub_date");
  if (!pub_date) return Failure(pub_date.error());
  manifest.pub_date = std::move(*pub_date);
  // Notes get no type check; whatever JSON value is found is kept.
  if (const auto notes = value.find("notes"); notes != value.end()) manifest.notes = *notes;

  auto download = read_download(value);
  if (!download) return Failure(download.error());
  manifest.download = std::move(*download);
  auto download_url = optional_text(value, "download_url");
  if (!download_url) return Failure(download_url.error());
  manifest.download_url = std::move(*download_url);
  return manifest;
}

}  // namespace brenlo
