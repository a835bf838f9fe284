/*
 * Turns a published manifest into the answer for one edition, or into the first refusal met on the
 * way. check_update_at resolves the edition, downloads the text and hands it to answer_for, which
 * parses it, picks the edition's entry, and checks target, versions, notes and download in that
 * order. The answer object is built after all of these have passed, so a caller gets either a
 * complete answer or an error. The functions share constants but no mutable state.
 */
#include "commands/update.h"

#include <algorithm>
#include <ranges>

#include "commands/update_manifest.h"
#include "commands/update_version.h"
#include "commands/url_host.h"
#include "lib/dispatch.h"
#include "lib/runtime.h"
#include "lib/timestamp.h"

namespace brenlo {
namespace {

// Appended directly to the build's origin, which therefore has to come without a trailing slash.
constexpr std::string_view kManifestPath = "/desktop/update/latest.json";

// `name` is what the caller asks with, the key in an edition map and the value of a manifest's
// `edition`; `program` is compared with `program_name` only.
struct Edition {
  std::string_view name;
  std::string_view program;  // the program variant id a manifest names
};

// A new edition also needs its key in the test in manifest_for, which spells the names out itself.
constexpr Edition kEditions[] = {{"full", "Brenlo Desktop"}, {"llm", "brenlo-llm"}};

// Names are compared exactly, so "Full" gives nullptr. The pointer leads into the constant table
// and stays valid.
const Edition* find_edition(std::string_view name) {
  const auto found = std::ranges::find(kEditions, name, &Edition::name);
  return found == std::ranges::end(kEditions) ? nullptr : &*found;
}

std::vector<std::string> split_host_list(std::string_view list) {
  std::vector<std::string> hosts;
  // Empty parts are dropped: "a,,b," gives two hosts, and an empty list gives none, after which
  // every download page is refused. Spaces are not trimmed and would become part of a host.
  for (const auto part : std::views::split(list, ',')) {
    if (!part.empty()) hosts.emplace_back(part.begin(), part.end());
  }
  return hosts;
}

// An edition map holds a manifest per edition; anything else is the manifest itself.
Result<const Json*> manifest_for(const Json& document, const Edition& edition) {
  // One of the two keys is enough to make it a map. A document with only "llm" asked for "full" is
  // thus refused for the missing entry and not read as a bare manifest. The returned pointer leads
  // into `document`, which must outlive it.
  const bool edition_map = document.is_object() && (document.contains("full") || document.contains("llm"));
  if (!edition_map) return &document;
  const auto found = document.find(edition.name);
  if (found == document.end()) return fail(invalid_argument("版本清单缺少 " + std::string(edition.name) + " 变体"));
  return &*found;
}

// Each field is checked only when present, so a manifest that names no schema, edition or program
// passes. Schema versions 1 and 2 are accepted, 3 is refused.
Result<void> check_manifest_target(const RawUpdateManifest& manifest, const Edition& edition) {
  if (manifest.schema_version && *manifest.schema_version > 2) {
    return fail(invalid_argument("不支持的更新清单 schema_version：" + std::to_string(*manifest.schema_version)));
  }
  if (manifest.edition && *manifest.edition != edition.name) {
    return fail(invalid_argument("版本清单 edition=" + *manifest.edition + " 与当前程序 " + std::string(edition.name) +
                                 " 不一致"));
  }
  if (manifest.program_name && *manifest.program_name != edition.program) {
    return fail(invalid_argument("版本清单 program_name=" + *manifest.program_name + " 与当前程序 " +
                                 std::string(edition.program) + " 不一致"));
  }
  return {};
}

Result<Json> download_record(const RawUpdateManifest& manifest, std::span<const std::string> page_hosts) {
  // The nested `page_url` wins; the top-level `download_url` is used only when the nested one is
  // absent.
  const auto& page_url = manifest.download.page_url ? manifest.download.page_url : manifest.download_url;
  if (!page_url) return fail(invalid_argument("版本清单缺少 download.page_url"));
  if (auto valid = validate_download_page_url(*page_url, page_hosts); !valid) return fail(valid.error());
  const std::string algorithm = manifest.download.hash_algorithm.value_or("sha256");
  // Compared literally, so "SHA256" is refused too; a missing algorithm counts as "sha256".
  if (algorithm != "sha256") return fail(invalid_argument("不支持的 hash_algorithm：" + algorithm));
  const auto& hash = manifest.download.hash;
  const auto lower_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  // 64 hex digits of four bits each make the 256 bits of the checksum. An absent hash passes and
  // is answered with null.
  if (hash && (hash->size() != 64 || !std::ranges::all_of(*hash, lower_hex))) {
    return fail(invalid_argument("download.hash 必须是小写 64 位 SHA-256 十六进制字符串"));
  }
  Json download = Json::object();
  download["page_url"] = *page_url;
  download["hash_algorithm"] = "sha256";
  download["hash"] = hash ? Json(*hash) : Json(nullptr);
  return download;
}

Json optional_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Everything after the download: the manifest's checks and the answer.
Result<Json> answer_for(const std::string& manifest_text, const Edition& edition,
                        std::span<const std::string> page_hosts) {
  std::string parse_error;
  const auto document = parse_json(manifest_text, &parse_error);
  if (!document) return fail(internal_error("解析版本清单失败：" + parse_error));
  // `entry` points into `*document`, which lives to the end of this function.
  auto entry = manifest_for(*document, edition);
  if (!entry) return fail(entry.error());
  auto manifest = read_update_manifest(**entry);
  if (!manifest) return fail(internal_error("版本清单字段不合法：" + manifest.error()));
  if (auto target = check_manifest_target(*manifest, edition); !target) return fail(target.error());

  // The running version goes through the same parser as the published one, so that the two can be
  // compared; if it does not parse, the check fails as well.
  auto current = parse_release_version(BRENLO_VERSION);
  if (!current) return fail(current.error());
  auto latest = parse_release_version(manifest->version);
  if (!latest) return fail(latest.error());
  // Strictly above: an equal or older published version gives false. The notes and the download
  // are still checked then, so a faulty entry is refused even when there is nothing to install.
  const bool has_update = compare_release_versions(*latest, *current) > 0;
  auto notes = normalize_update_notes(manifest->notes);
  if (!notes) return fail(notes.error());
  auto download = download_record(*manifest, page_hosts);
  if (!download) return fail(download.error());

  Json answer = Json::object();
  // Both versions are written from their parsed form, not copied from the raw text.
  answer["current_version"] = canonical_version(*current);
  answer["program_name"] = optional_json(manifest->program_name);
  answer["latest_version"] = canonical_version(*latest);
  answer["has_update"] = has_update;
  answer["notes"] = Json::array();
  for (const auto& note : *notes) answer["notes"].push_back(Json{{"type", note.type}, {"text", note.text}});
  answer["pub_date"] = optional_json(manifest->pub_date);
  answer["download"] = std::move(*download);
  answer["checked_at"] = now_utc_timestamp();
  return answer;
}

// Strict about `text`, lenient about `type`: {"type": 3, "text": "x"} becomes a note of type
// "note", while an object without a string `text` is refused.
Result<UpdateNote> note_from_item(const Json& item) {
  if (item.is_string()) return UpdateNote{"note", item.get<std::string>()};
  if (!item.is_object()) return fail(invalid_argument("notes 条目必须是字符串或 { type, text } 对象"));
  const auto text = item.find("text");
  if (text == item.end() || !text->is_string()) return fail(invalid_argument("notes 条目缺少 text 字段"));
  const auto type = item.find("type");
  return UpdateNote{type != item.end() && type->is_string() ? type->get<std::string>() : "note",
                    text->get<std::string>()};
}

}  // namespace

// The empty second field selects the system's certificates; the time limit, left out here, takes
// the default of its declaration.
UpdateEndpoint shipped_update_endpoint() {
  return {std::string(BRENLO_UPDATE_ORIGIN) + std::string(kManifestPath), "", split_host_list(BRENLO_UPDATE_PAGE_HOSTS)};
}

Result<Json> check_update_at(const UpdateEndpoint& endpoint, std::string_view edition_name) {
  // Resolved before the download, so an unknown edition causes no request.
  const Edition* edition = find_edition(edition_name);
  if (edition == nullptr) return fail(invalid_argument("未知程序变体：" + std::string(edition_name)));
  auto manifest_text = download_update_manifest(endpoint);
  if (!manifest_text) return fail(manifest_text.error());
  return answer_for(*manifest_text, *edition, endpoint.page_hosts);
}

Result<std::vector<UpdateNote>> normalize_update_notes(const Json& notes) {
  if (notes.is_null()) return std::vector<UpdateNote>{};
  if (notes.is_string()) return std::vector<UpdateNote>{{"note", notes.get<std::string>()}};
  if (!notes.is_array()) return fail(invalid_argument("notes 必须是字符串或数组"));
  std::vector<UpdateNote> normalized;
  for (const auto& item : notes) {
    // One bad item refuses the whole list; no shortened list is returned.
    auto note = note_from_item(item);
    if (!note) return fail(note.error());
    normalized.push_back(std::move(*note));
  }
  return normalized;
}

Result<void> validate_download_page_url(std::string_view address, std::span<const std::string> allowed_hosts) {
  constexpr std::string_view kField = "download.page_url";
  const auto url = parse_url_scheme_host(address);
  if (!url) return fail(invalid_argument(std::string(kField) + " 不是合法 URL：" + url.error()));
  if (url->scheme != "https") return fail(invalid_argument(std::string(kField) + " 必须使用 HTTPS"));
  // The whole host must match, so a subdomain of an allowed host does not pass, and an empty list
  // lets nothing through.
  if (std::ranges::find(allowed_hosts, url->host) == allowed_hosts.end()) {
    return fail(invalid_argument(std::string(kField) + " 不在允许的主机白名单内：" + std::string(address)));
  }
  return {};
}

void bind_update_commands() {
  bind_command("check_update", [](CommandCall& call) -> Result<Json> {
    const std::string edition = call.args.text("edition");
    // The edition is captured by value, so the work on the pool owns its text and does not refer
    // to `call`.
    return run_blocking([edition] { return check_update_at(shipped_update_endpoint(), edition); });
  });
}

}  // namespace brenlo
