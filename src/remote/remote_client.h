// The HTTP client of the remote project service, over libcurl. It keeps no state: every request
// builds its own handle from the configuration the caller has just loaded and drops it when done.
// Requests block the calling thread (commands run them on the blocking pool). There is no retry.
//
// The bearer token is sent only in the Authorization header and never appears in an error text,
// even when the service echoes it back. A configured proxy is used or the request fails, never
// left out: its credentials go to libcurl apart from its URL, and they are masked in every error
// text like the token (a proxy's 407 reply may echo them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/app_config.h"
#include "lib/app_error.h"

namespace brenlo {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Replies are read whole into memory; a body beyond this many bytes is a read failure unless the
// request sets its own cap.
inline constexpr std::size_t kMaxRemoteReplyBytes = std::size_t{64} << 20;

// One part of a multipart/form-data body.
struct FormPart {
  std::string name;
  std::string file_name;     // empty: a plain text part without a file name
  std::string content_type;  // empty: the part carries no Content-Type header
  std::string content;
};

struct RemoteRequest {
  std::string method = "GET";
  std::string path;          // starts with "/"; appended to the base URL
  QueryPairs query;          // form-encoded onto the URL in this order
  std::string body;          // sent only when `content_type` is not empty
  std::string content_type;
  // Not empty: sent as a multipart/form-data body, parts in this order (`body` is then unused).
  std::vector<FormPart> form;
  // A reply body beyond this many bytes is a read failure (announced sizes are refused at once).
  std::size_t max_reply_bytes = kMaxRemoteReplyBytes;
  // Optional: the body of a 2xx reply is handed here block by block as it arrives, with the length
  // the reply announced (-1 when none), and the reply's `body` stays empty; the cap still holds.
  // Answering false ends the transfer with a read error. Called on the sending thread.
  std::function<bool(std::string_view block, std::int64_t announced)> success_sink;
};

// What arrived: a status (never 0) and the raw body, or the reason the body could not be read whole.
struct RemoteReply {
  long status = 0;
  std::string body;
  std::string read_error;  // not empty: the body is incomplete (size cap, timeout mid-body, ...)
  // The trimmed bearer token the request carried and the proxy's credentials (request_secrets),
  // masked in error texts.
  std::vector<std::string> secrets;
};

// Characters of an error body that a message shows when the body gives no detail of its own.
inline constexpr std::size_t kErrorDetailChars = 160;

// The base URL without its trailing "/"s, followed by `path`.
std::string join_remote_url(std::string_view base_url, std::string_view path);

// application/x-www-form-urlencoded pairs joined by "&" (space as "+").
std::string form_encode(const QueryPairs& pairs);

// The secrets of a request under `config`, for masking: the trimmed bearer token, and of a
// configured proxy its credentials as written, its user and password decoded, and the
// "user:password" pair in the base64 form of a Basic authorization header.
std::vector<std::string> request_secrets(const AppConfig& config);

// The user-facing message of a transport failure: one hint chosen by the words of `text`
// (timeout, name lookup, connection, TLS), else "请求远程服务失败：<text>".
std::string describe_request_error(std::string_view text);

// Checks the configured proxy (when enabled and not blank) without sending anything: libcurl must
// read it, with a proxy scheme, and it holds no control character, raw or percent-encoded.
// Error (invalid argument): "代理地址无效（<url, credentials masked>）：<why>".
Result<void> check_remote_proxy(const AppConfig& config);

// Sends one request with the configured timeout, TLS switch, proxy and bearer token; answers
// the reply whatever its status. A body over the request's cap leaves `read_error`
// "响应超过 <cap> 字节上限". Errors: the proxy error above, "构建 HTTP 客户端失败：…",
// and describe_request_error of the transport failure (all but the proxy one internal).
// The request (its form contents included) is read in place while the call runs.
Result<RemoteReply> send_remote_request(const AppConfig& config, const RemoteRequest& request);

// What an error reply says: its JSON "detail" (or, when absent, "message") string, else the first
// 160 characters of the body (invalid UTF-8 replaced). The request's secrets are masked first.
std::string remote_error_detail(const RemoteReply& reply);

// The first 160 characters of the reply's body (invalid UTF-8 replaced) with the request's secrets
// masked first. Only the head of the body is decoded, so a huge error body costs nothing more.
std::string remote_error_head(const RemoteReply& reply);

// The body as text (invalid UTF-8 replaced) for a 2xx status. Errors (internal):
// "读取响应失败：…", "远程鉴权失败：<detail>" (401/403), "远程资源不存在：<label>" (404),
// "远程请求失败（<status>）：<detail>", the detail as remote_error_detail gives it.
Result<std::string> read_remote_response(const RemoteReply& reply, std::string_view label);

// send_remote_request followed by read_remote_response.
Result<std::string> fetch_remote_text(const AppConfig& config, const RemoteRequest& request, std::string_view label);

}  // namespace brenlo
