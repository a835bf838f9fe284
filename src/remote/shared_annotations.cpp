#include "remote/shared_annotations.h"

#include <limits>

#include "config/json_fields.h"
#include "lib/secret_mask.h"
#include "lib/text.h"
#include "remote/remote_client.h"

namespace brenlo {
namespace {

constexpr std::string_view kLabel = "shared-annot";

// The value as a signed 64-bit integer; nullopt for anything else (fractions such as 500.0,
// strings, booleans, null, integers of 2^63 and beyond).
std::optional<std::int64_t> as_int64(const Json& value) {
  if (value.is_number_unsigned()) {
    const std::uint64_t number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

JsonRead<std::optional<std::int64_t>> read_optional_int64(const Json& value) {
  if (value.is_null()) return std::optional<std::int64_t>();
  if (const auto number = as_int64(value)) return number;
  if (value.is_number_integer()) return std::unexpected(invalid_json_value(value, "i64"));
  return std::unexpected(invalid_json_type(value, "i64"));
}

JsonRead<std::vector<Json>> read_annotation_list(const Json& value) {
  if (value.is_null()) return std::vector<Json>();
  if (!value.is_array()) return std::unexpected(invalid_json_type(value, "a sequence"));
  return std::vector<Json>(value.begin(), value.end());
}

// Whether a save reply's `code` plainly names a number other than 200: a JSON number of any
// form (500.0, or an integer beyond 64 bits), or a string holding one (" 500 ", "-1"). A code
// that names no number (true, null, "ok") does not report a failure.
bool names_number_other_than_200(const Json& code) {
  std::optional<Json> number;
  if (code.is_number()) number = code;
  else if (code.is_string()) number = parse_json(trim_unicode(code.get_ref<const std::string&>()));
  if (!number || !number->is_number()) return false;
  return number->get<double>() != 200.0;
}

// The trimmed reply, or nullopt when it says there is nothing ("" or "null").
std::optional<std::string_view> meaningful_reply(std::string_view text) {
  const std::string_view trimmed = trim_unicode(text);
  if (trimmed.empty() || trimmed == "null") return std::nullopt;
  return trimmed;
}

// The JSON object body {"furl", "filename"[, "annotations"]}, members in that order.
std::string annotation_request_body(std::string_view furl, std::string_view filename,
                                    std::optional<std::string_view> annotations) {
  Json body = Json::object();
  body["furl"] = furl;
  body["filename"] = filename;
  if (annotations) body["annotations"] = *annotations;
  return dump_compact(body);
}

Result<std::string> post_annotation_request(const AppConfig& config, std::string_view path, std::string body) {
  const RemoteRequest request{"POST", std::string(path), {}, std::move(body), "application/json"};
  return fetch_remote_text(config, request, kLabel);
}

}  // namespace

Json to_json(const SharedAnnotationSet& set) {
  Json out = Json::object();
  out["version"] = set.version ? Json(*set.version) : Json(nullptr);
  out["lastModified"] = set.last_modified ? Json(*set.last_modified) : Json(nullptr);
  out["annotations"] = Json::array();
  for (const Json& record : set.annotations) out["annotations"].push_back(record);
  return out;
}

std::expected<SharedAnnotationSet, std::string> read_shared_annotation_set(std::string_view text) {
  std::string parse_error;
  const std::optional<Json> json = parse_json(text, &parse_error);
  if (!json) return std::unexpected(parse_error);
  SharedAnnotationSet set;
  JsonFields fields(*json, "struct SharedAnnotationSet");
  fields.optional("version", read_optional_int64, set.version);
  fields.optional("lastModified", read_json_optional_string, set.last_modified);
  fields.optional("annotations", read_annotation_list, set.annotations);
  if (fields.error()) return std::unexpected(*fields.error());
  return set;
}

Result<std::optional<SharedAnnotationSet>> load_shared_annotations(const AppConfig& config, std::string_view furl,
                                                                   std::string_view filename) {
  auto text =
      post_annotation_request(config, "/dataapi/pdfannot", annotation_request_body(furl, filename, std::nullopt));
  if (!text) return fail(text.error());
  const std::optional<std::string_view> reply = meaningful_reply(*text);
  if (!reply) return std::nullopt;
  auto set = read_shared_annotation_set(*reply);
  if (!set) return fail(internal_error("批注数据解析失败：" + set.error()));
  return std::move(*set);
}

Result<void> check_annotation_save_reply(std::string_view text, std::span<const std::string> secrets) {
  // An empty reply, plain text or a JSON value other than an object says nothing against the
  // save: services answer a save that way too.
  const std::optional<Json> json = parse_json(trim_unicode(text));
  if (!json || !json->is_object()) return {};
  const auto code_member = json->find("code");
  if (code_member == json->end()) return {};
  const std::optional<std::int64_t> code = as_int64(*code_member);
  if (code == 200 || (!code && !names_number_other_than_200(*code_member))) return {};
  const auto msg = json->find("msg");
  const std::string message = msg != json->end() && msg->is_string() ? mask_secrets(msg->get<std::string>(), secrets) : "未知错误";
  const std::string shown_code = code ? std::to_string(*code) : dump_compact(*code_member);
  return fail(internal_error("保存批注失败（" + shown_code + "）：" + message));
}

Result<void> save_shared_annotations(const AppConfig& config, std::string_view furl, std::string_view filename,
                                     std::string_view annotations) {
  auto text =
      post_annotation_request(config, "/dataapi/saveannot", annotation_request_body(furl, filename, annotations));
  if (!text) return fail(text.error());
  return check_annotation_save_reply(*text, request_secrets(config));
}

}  // namespace brenlo
