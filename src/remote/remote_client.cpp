// Sending requests over libcurl. libcurl's own failure texts rarely hold the words the hints of
// describe_request_error look for, so each transport failure is first named by its CURLcode.
#include "remote/remote_client.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "config/setting_rules.h"
#include "config/url_credentials.h"
#include "lib/secret_mask.h"
#include "lib/text.h"
#include "platform/curl_transfer.h"

namespace brenlo {
namespace {

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct MimeDeleter {
  void operator()(curl_mime* form) const { curl_mime_free(form); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;
using MimeForm = std::unique_ptr<curl_mime, MimeDeleter>;

std::string trimmed(const std::optional<std::string>& text) {
  return text ? std::string(trim_unicode(*text)) : std::string();
}

// The proxy to use: the trimmed URL when the proxy is enabled and given, else empty.
std::string configured_proxy(const AppConfig& config) {
  return config.proxy.enabled ? trimmed(config.proxy.url) : std::string();
}

bool is_tls_failure(CURLcode code) {
  static constexpr std::array kTls = {
      CURLE_SSL_CONNECT_ERROR,     CURLE_PEER_FAILED_VERIFICATION, CURLE_SSL_CERTPROBLEM,
      CURLE_SSL_CIPHER,            CURLE_SSL_CACERT_BADFILE,       CURLE_SSL_ENGINE_NOTFOUND,
      CURLE_SSL_ENGINE_SETFAILED,  CURLE_SSL_ENGINE_INITFAILED,    CURLE_SSL_SHUTDOWN_FAILED,
      CURLE_SSL_CRL_BADFILE,       CURLE_SSL_ISSUER_ERROR,         CURLE_SSL_PINNEDPUBKEYNOTMATCH,
      CURLE_SSL_INVALIDCERTSTATUS, CURLE_SSL_CLIENTCERT};
  return std::ranges::find(kTls, code) != kTls.end();
}

// The failure's full text: a cause named in words the hints know, or libcurl's own text with the
// request's secrets masked.
std::string failure_text(CURLcode code, const CappedTransfer& transfer, std::span<const std::string> secrets) {
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return "响应超过 " + std::to_string(transfer.max_bytes) + " 字节上限";
  }
  if (code == CURLE_OPERATION_TIMEDOUT) return "operation timed out";
  if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY) return "dns lookup failed";
  if (code == CURLE_COULDNT_CONNECT) return "connection refused or unreachable";
  if (is_tls_failure(code)) return "tls handshake or certificate verification failed";
  return mask_secrets(transfer.error_text[0] != '\0' ? transfer.error_text : curl_easy_strerror(code), secrets);
}

bool is_proxy_scheme(std::string_view scheme) {
  static constexpr std::array<std::string_view, 6> kSchemes = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  return std::ranges::find(kSchemes, ascii_lower(scheme)) != kSchemes.end();
}

// A configured proxy taken apart. libcurl gets the URL without credentials and the decoded user
// and password as options of their own: credentials it cannot decode inside a proxy URL make it
// drop the proxy silently and connect straight to the service.
struct ProxyParts {
  std::string url;  // without credentials
  std::optional<std::string> user;
  std::optional<std::string> password;
};

// One part of a parsed URL, percent-decoded; nullopt when absent. A part that does not decode
// (a control character among them) is an error.
std::expected<std::optional<std::string>, std::string> decoded_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  const CURLUcode got = curl_url_get(url, part, &value, CURLU_URLDECODE);
  if (got == CURLUE_NO_USER || got == CURLUE_NO_PASSWORD) return std::nullopt;
  if (got != CURLUE_OK) return std::unexpected(std::string(curl_url_strerror(got)));
  std::string text = value;
  curl_free(value);
  return text;
}

// The proxy's parts, or why libcurl could not use it.
std::expected<ProxyParts, std::string> split_proxy(const std::string& proxy) {
  if (url_has_control_character(proxy)) return std::unexpected("包含控制字符");
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::unexpected("无法创建 URL 解析器");
  const CURLUcode parsed = curl_url_set(url.get(), CURLUPART_URL, proxy.c_str(),
                                        CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
  if (parsed != CURLUE_OK) return std::unexpected(curl_url_strerror(parsed));
  char* scheme = nullptr;
  curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0);
  const std::string scheme_text = scheme ? scheme : "";
  curl_free(scheme);
  if (!is_proxy_scheme(scheme_text)) return std::unexpected("不支持的代理协议 " + scheme_text);
  ProxyParts parts;
  auto user = decoded_part(url.get(), CURLUPART_USER);
  auto password = decoded_part(url.get(), CURLUPART_PASSWORD);
  if (!user || !password) return std::unexpected("无法读取代理的用户名或密码");
  parts.user = std::move(*user);
  parts.password = std::move(*password);
  char* bare = nullptr;
  curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
  if (curl_url_get(url.get(), CURLUPART_URL, &bare, 0) != CURLUE_OK) return std::unexpected("无法读取代理地址");
  parts.url = bare;
  curl_free(bare);
  return parts;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t taken = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      group = group << 8 | (i < taken ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) out += i <= taken ? kDigits[(group >> (18 - 6 * i)) & 0x3F] : '=';
  }
  return out;
}

// Applies the proxy settings: the configured proxy for every request, local addresses bypassing
// it when asked; without one, libcurl's own (environment) proxy rules.
void apply_proxy(CURL* handle, const AppConfig& config, const ProxyParts& proxy) {
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.url.c_str());
  if (proxy.user) curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, proxy.user->c_str());
  if (proxy.password) curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, proxy.password->c_str());
  curl_easy_setopt(handle, CURLOPT_NOPROXY, config.proxy.bypass_local ? "localhost,127.0.0.1,::1" : "");
}

std::string request_url(const AppConfig& config, const RemoteRequest& request) {
  std::string url = join_remote_url(config.remote.base_url, request.path);
  if (!request.query.empty()) {
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += form_encode(request.query);
  }
  return url;
}

// The bearer token when there is one, and the body's content type (libcurl writes the multipart
// one itself, with its boundary).
HeaderList request_headers(const AppConfig& config, const RemoteRequest& request) {
  HeaderList headers;
  const auto add_header = [&headers](const std::string& line) {
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  };
  const std::string token = trimmed(config.remote.token);
  if (!token.empty()) add_header("Authorization: Bearer " + token);
  if (!request.form.empty() || !request.content_type.empty()) {
    if (request.form.empty()) add_header("Content-Type: " + request.content_type);
    add_header("Expect:");  // no 100-continue round trip before large bodies
  }
  return headers;
}

// Bytes read from the connection per call of the body sink: libcurl's default of 16 KiB costs a
// large document (shared documents reach 128 MiB) thousands of calls and reads.
constexpr long kReceiveBufferBytes = 512L * 1024;

// Timeout, TLS switch, protocols and the capped body sink.
void apply_transfer_options(CURL* handle, const AppConfig& config, CappedTransfer& transfer) {
  const auto timeout = std::min<std::uint64_t>(config.remote.timeout_ms, std::numeric_limits<long>::max());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.error_text);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_capped_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  // A reply that announces more than the cap is refused before its body is read.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.max_bytes));
  if (!config.remote.verify_tls) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
  }
}

// Where libcurl reads one form part's content from: the request's own buffer, not a copy.
struct PartCursor {
  std::string_view content;
  std::size_t offset = 0;
};

std::size_t read_part(char* buffer, std::size_t size, std::size_t count, void* arg) {
  auto& cursor = *static_cast<PartCursor*>(arg);
  const std::size_t length = std::min(size * count, cursor.content.size() - cursor.offset);
  std::memcpy(buffer, cursor.content.data() + cursor.offset, length);
  cursor.offset += length;
  return length;
}

int seek_part(void* arg, curl_off_t offset, int origin) {
  auto& cursor = *static_cast<PartCursor*>(arg);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > cursor.content.size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  cursor.offset = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

void free_part(void* arg) { delete static_cast<PartCursor*>(arg); }

// The multipart form of `parts`, or null when libcurl cannot make it.
MimeForm build_form(CURL* handle, const std::vector<FormPart>& parts) {
  MimeForm form(curl_mime_init(handle));
  if (!form) return form;
  for (const FormPart& part : parts) {
    curl_mimepart* added = curl_mime_addpart(form.get());
    if (added == nullptr) return nullptr;
    curl_mime_name(added, part.name.c_str());
    if (!part.file_name.empty()) curl_mime_filename(added, part.file_name.c_str());
    if (!part.content_type.empty()) curl_mime_type(added, part.content_type.c_str());
    curl_mime_data_cb(added, static_cast<curl_off_t>(part.content.size()), read_part, seek_part, free_part,
                      new PartCursor{part.content});
  }
  return form;
}

// Sets the method and the body: the multipart form, the plain body, or none. The form answered
// must outlive the transfer.
MimeForm attach_body(CURL* handle, const RemoteRequest& request) {
  if (request.method == "GET") {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (!request.form.empty()) {
    MimeForm form = build_form(handle, request.form);
    if (form) curl_easy_setopt(handle, CURLOPT_MIMEPOST, form.get());
    return form;
  }
  if (!request.content_type.empty()) {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
  }
  return nullptr;
}

// The configured proxy's parts; none when no proxy is configured. Error: see check_remote_proxy.
Result<std::optional<ProxyParts>> configured_proxy_parts(const AppConfig& config) {
  const std::string proxy = configured_proxy(config);
  if (proxy.empty()) return std::optional<ProxyParts>();
  auto parts = split_proxy(proxy);
  if (!parts) {
    const std::string shown = mask_secrets(url_with_masked_credentials(proxy), request_secrets(config));
    return fail(invalid_argument("代理地址无效（" + shown + "）：" + parts.error()));
  }
  return std::optional<ProxyParts>(std::move(*parts));
}

}  // namespace

std::vector<std::string> request_secrets(const AppConfig& config) {
  std::vector<std::string> secrets;
  const auto add = [&secrets](std::string secret) {
    if (!secret.empty()) secrets.push_back(std::move(secret));
  };
  add(trimmed(config.remote.token));
  const std::string proxy = configured_proxy(config);
  if (proxy.empty() || !url_has_credentials(proxy)) return secrets;
  // As written: the part of the authority before its last "@".
  const std::size_t begin = proxy.find("://") + 3;
  const std::size_t end = std::min(proxy.find_first_of("/?#", begin), proxy.size());
  add(proxy.substr(begin, proxy.rfind('@', end - 1) - begin));
  if (auto parts = split_proxy(proxy)) {
    add(parts->user.value_or(""));
    add(parts->password.value_or(""));
    add(base64_encode(parts->user.value_or("") + ":" + parts->password.value_or("")));
  }
  return secrets;
}

Result<void> check_remote_proxy(const AppConfig& config) {
  auto parts = configured_proxy_parts(config);
  if (!parts) return fail(parts.error());
  return {};
}

Result<RemoteReply> send_remote_request(const AppConfig& config, const RemoteRequest& request) {
  const auto proxy = configured_proxy_parts(config);
  if (!proxy) return fail(proxy.error());
  CurlHandle client = new_curl_handle();
  if (!client) return fail(internal_error("构建 HTTP 客户端失败：curl_easy_init 未能创建句柄"));
  CURL* handle = client.get();
  const std::vector<std::string> secrets = request_secrets(config);
  const std::string url = request_url(config, request);
  const HeaderList headers = request_headers(config, request);
  CappedTransfer transfer(handle, request.max_reply_bytes);
  transfer.success_sink = request.success_sink;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  apply_transfer_options(handle, config, transfer);
  if (*proxy) apply_proxy(handle, config, **proxy);
  const MimeForm form = attach_body(handle, request);
  if (!request.form.empty() && !form) return fail(internal_error("构建 HTTP 客户端失败：无法创建表单"));

  const CURLcode code = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status == 0) {
    return fail(internal_error(describe_request_error(failure_text(code, transfer, secrets))));
  }
  RemoteReply reply{status, std::move(transfer.body), {}, secrets};
  if (code != CURLE_OK) reply.read_error = failure_text(code, transfer, secrets);
  return reply;
}

}  // namespace brenlo
