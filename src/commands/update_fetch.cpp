/*
 * Makes one blocking GET on a fresh libcurl handle and turns its outcome into the manifest's text
 * or an error. libcurl writes the body and its error text through pointers into `transfer`, which
 * therefore has to live through the whole perform call. Afterwards the HTTP status is judged
 * before libcurl's own result code, so that the error names the most telling cause.
 */
#include "commands/update_fetch.h"

#include <map>

#include "lib/text.h"
#include "platform/curl_transfer.h"

namespace brenlo {
namespace {

// 1,048,576 bytes; this number also appears in the error text for a larger response.
constexpr std::size_t kMaxManifestBytes = 1 << 20;

// libcurl's detailed text when it gave one, else the text of the code.
std::string curl_failure_text(CURLcode code, const CappedTransfer& transfer) {
  // Tested first, so that an oversized response is reported with its limit and not with libcurl's
  // general wording.
  if (transfer.too_large) return "响应超过 " + std::to_string(kMaxManifestBytes) + " 字节";
  const std::string detail = transfer.error_text;
  return detail.empty() ? curl_easy_strerror(code) : detail;
}

// Built at the first call and only read afterwards, so threads can share it.
const std::map<long, const char*>& reason_phrases() {
  static const std::map<long, const char*> table = {
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non Authoritative Information"},
      {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
      {208, "Already Reported"}, {226, "IM Used"}, {300, "Multiple Choices"}, {301, "Moved Permanently"},
      {302, "Found"}, {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"},
      {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
      {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {407, "Proxy Authentication Required"},
      {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"},
      {412, "Precondition Failed"}, {413, "Payload Too Large"}, {414, "URI Too Long"},
      {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
      {418, "I'm a teapot"}, {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"},
      {424, "Failed Dependency"}, {425, "Too Early"}, {426, "Upgrade Required"}, {428, "Precondition Required"},
      {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
      {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"},
      {508, "Loop Detected"}, {510, "Not Extended"}, {511, "Network Authentication Required"},
  };
  return table;
}

}  // namespace

// Accepts any number: 404 gives "404 Not Found", and 599, which the table lacks, gives "599
// <unknown status code>".
std::string http_status_line(long code) {
  const auto found = reason_phrases().find(code);
  return std::to_string(code) + " " + (found != reason_phrases().end() ? found->second : "<unknown status code>");
}

Result<std::string> download_update_manifest(const UpdateEndpoint& endpoint) {
  CurlHandle client = new_curl_handle();
  if (!client) return fail(internal_error("创建版本检查 HTTP 客户端失败：curl_easy_init 未能创建句柄"));
  CURL* handle = client.get();
  CappedTransfer transfer(handle, kMaxManifestBytes);
  // libcurl copies string options such as this one, unlike the error buffer and the write target
  // below, for which it keeps the pointer.
  curl_easy_setopt(handle, CURLOPT_URL, endpoint.manifest_url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  // The option is read as a long through variadic arguments, hence the cast here and the L on the
  // literals. To libcurl a limit of 0 means no limit.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(endpoint.time_limit.count()));
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.error_text);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_capped_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  if (!endpoint.ca_file.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, endpoint.ca_file.c_str());
    // Setting the file alone would leave libcurl's default certificate directory in use, and the
    // system's certificates could still be accepted beside it.
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }

  const CURLcode code = curl_easy_perform(handle);
  // Stays 0 when no response arrived, which the first test below relies on.
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // No status means no response at all; with one, a refused status matters more than a body
  // that did not arrive whole.
  if (status == 0) {
    return fail(internal_error("请求版本清单 " + endpoint.manifest_url + " 失败：" + curl_failure_text(code, transfer)));
  }
  // A 404 whose body breaks off is reported as the 404. A redirect such as 302 is refused here
  // too, since libcurl does not follow redirects by default.
  if (status < 200 || status > 299) {
    return fail(internal_error("版本清单 " + endpoint.manifest_url + " 返回 HTTP " + http_status_line(status)));
  }
  // Reached with a good status and a body that did not arrive whole, for instance when the time
  // limit ran out midway; the partial text is never returned.
  if (code != CURLE_OK) return fail(internal_error("读取版本清单响应失败：" + curl_failure_text(code, transfer)));
  return utf8_lossy(transfer.body);
}

}  // namespace brenlo
