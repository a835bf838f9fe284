// The annotations of a shared PDF, kept by the remote project service at its annotation
// endpoints. A document is addressed by its `furl` and `filename`; the annotation document itself
// travels as JSON text that this module never looks into. Each call blocks on one request (run it
// on the blocking pool); errors of the request are those of the remote client, with the label
// "shared-annot" for a 404.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "lib/app_error.h"
#include "lib/json.h"

namespace brenlo {

// The stored annotations of one document as the service answers them. The records are passed on
// unchanged.
struct SharedAnnotationSet {
  std::optional<std::int64_t> version;
  std::optional<std::string> last_modified;
  std::vector<Json> annotations;
};

// Always the three members, in the order version, lastModified, annotations; absent values as null.
Json to_json(const SharedAnnotationSet& set);

// Reads a reply text strictly: a JSON object whose `version` is a 64-bit integer or null,
// `lastModified` a string or null and `annotations` an array or null; other members are ignored
// and every member may be missing. Answers the reader's message on refusal.
std::expected<SharedAnnotationSet, std::string> read_shared_annotation_set(std::string_view text);

// POST /dataapi/pdfannot with {"furl", "filename"}. Nullopt when the trimmed reply is empty or
// "null". Errors: the remote client's, and "批注数据解析失败：<why>" (internal) for a reply that is
// not a readable annotation set.
Result<std::optional<SharedAnnotationSet>> load_shared_annotations(const AppConfig& config, std::string_view furl,
                                                                   std::string_view filename);

// Whether a save reply reports a failure: only a JSON object whose `code` names a number other
// than 200 does, as an integer, a fraction (500.0) or a string ("500"). It fails (internal) with
// "保存批注失败（<code>）：<msg>": the code as written, `msg` when it is a string else
// "未知错误", with the request's `secrets` (request_secrets) masked in it. Any other reply counts
// as saved: an empty one, "null", plain text, a JSON value that is no object, an object without
// `code` or whose `code` names no number (true, null, "ok").
Result<void> check_annotation_save_reply(std::string_view text, std::span<const std::string> secrets);

// POST /dataapi/saveannot with {"furl", "filename", "annotations"}, the annotation document sent
// as a string member exactly as given. Errors: the remote client's and the reply's as above.
Result<void> save_shared_annotations(const AppConfig& config, std::string_view furl, std::string_view filename,
                                     std::string_view annotations);

}  // namespace brenlo
