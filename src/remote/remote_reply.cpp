// The pure parts of the client: URLs, query encoding, masking and the reading of replies.
#include <algorithm>

#include "lib/json.h"
#include "lib/secret_mask.h"
#include "lib/text.h"
#include "remote/remote_client.h"

namespace brenlo {
namespace {

// The first `count` characters of the bytes with the secrets masked in them. A secret may be
// written in a longer form (escapes), and a character takes at most four bytes, so the head decoded
// here holds the answer whole.
std::string masked_head(std::string_view bytes, std::span<const std::string> secrets, std::size_t count) {
  std::size_t longest = 0;
  for (const std::string& secret : secrets) longest = std::max(longest, longest_secret_form(secret));
  const std::size_t needed = 4 * count + longest;
  return std::string(first_chars(mask_secrets(utf8_lossy(bytes.substr(0, needed)), secrets), count));
}

}  // namespace

std::string remote_error_detail(const RemoteReply& reply) {
  const auto value = parse_json(utf8_lossy(reply.body));
  if (value && value->is_object()) {
    auto member = value->find("detail");
    if (member == value->end()) member = value->find("message");
    if (member != value->end() && member->is_string()) return mask_secrets(member->get<std::string>(), reply.secrets);
  }
  return masked_head(reply.body, reply.secrets, kErrorDetailChars);
}

std::string remote_error_head(const RemoteReply& reply) {
  return masked_head(reply.body, reply.secrets, kErrorDetailChars);
}

std::string join_remote_url(std::string_view base_url, std::string_view path) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return std::string(base_url) + std::string(path);
}

std::string form_encode(const QueryPairs& pairs) {
  const auto encode = [](std::string_view text, std::string& out) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (std::isalnum(byte) || c == '*' || c == '-' || c == '.' || c == '_') {
        out += c;
      } else if (c == ' ') {
        out += '+';
      } else {
        append_percent_escape(out, byte);
      }
    }
  };
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += '&';
    encode(key, out);
    out += '=';
    encode(value, out);
  }
  return out;
}

std::string describe_request_error(std::string_view text) {
  const std::string lower = ascii_lower(text);
  const auto has = [&lower](std::initializer_list<std::string_view> words) {
    return std::ranges::any_of(words, [&lower](std::string_view word) { return lower.find(word) != std::string::npos; });
  };
  if (has({"timed out", "timeout"})) return "请求远程服务超时，请检查服务地址与超时设置";
  if (has({"dns", "lookup"})) return "无法解析远程服务地址，请检查地址是否正确";
  if (has({"connection refused", "connect"})) return "无法连接远程服务，请确认服务已启动且地址端口可访问";
  if (has({"certificate", "tls", "ssl"})) return "TLS 校验失败，可在数据源设置中临时关闭证书校验";
  return "请求远程服务失败：" + std::string(text);
}

Result<std::string> read_remote_response(const RemoteReply& reply, std::string_view label) {
  if (!reply.read_error.empty()) return fail(internal_error("读取响应失败：" + reply.read_error));
  if (reply.status >= 200 && reply.status <= 299) return utf8_lossy(reply.body);
  if (reply.status == 404) return fail(internal_error("远程资源不存在：" + std::string(label)));
  const std::string detail = remote_error_detail(reply);
  if (reply.status == 401 || reply.status == 403) return fail(internal_error("远程鉴权失败：" + detail));
  return fail(internal_error("远程请求失败（" + std::to_string(reply.status) + "）：" + detail));
}

Result<std::string> fetch_remote_text(const AppConfig& config, const RemoteRequest& request, std::string_view label) {
  auto reply = send_remote_request(config, request);
  if (!reply) return fail(reply.error());
  // A large reply is handed on as it came, not decoded into a copy, when there is nothing to replace.
  const bool success = reply->read_error.empty() && reply->status >= 200 && reply->status <= 299;
  if (success && is_valid_utf8(reply->body)) return std::move(reply->body);
  return read_remote_response(*reply, label);
}

}  // namespace brenlo
