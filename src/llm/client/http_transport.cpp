// One exchange over libcurl's multi interface, so that the status can be answered as soon as it
// has arrived and the body then read piece by piece while the transfer goes on. The easy handle
// carries the total time-out; waiting is done in short slices so that a caller's cancellation is
// seen even while the server sends nothing.
#include "llm/client/http_transport.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>

#include "llm/client/http_transport_detail.h"
#include "platform/curl_transfer.h"

namespace brenlo {
namespace {

constexpr int kWaitSliceMs = 50;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

}  // namespace

struct LlmHttpResponse::Exchange {
  CurlHandle easy;
  std::unique_ptr<CURLM, MultiDeleter> multi;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  std::string url;
  std::string body;
  long status = 0;
  bool headers_done = false;
  bool finished = false;
  CURLcode result = CURLE_OK;
  std::string pending;  // body bytes received and not yet handed out
  char error_text[CURL_ERROR_SIZE] = {};

  ~Exchange() {
    if (multi && easy) curl_multi_remove_handle(multi.get(), easy.get());
  }

  std::string failure_text() const {
    return error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(result));
  }

  // One round of the transfer: lets libcurl work, then, when that brought nothing new, waits at
  // most one slice for the socket.
  void step() {
    int running = 0;
    const bool had_head = headers_done;
    curl_multi_perform(multi.get(), &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      finished = true;
      result = message->data.result;
    }
    const bool progressed = finished || !pending.empty() || headers_done != had_head;
    if (!progressed) curl_multi_poll(multi.get(), nullptr, 0, kWaitSliceMs, nullptr);
  }
};

namespace {

using Exchange = LlmHttpResponse::Exchange;

// Notes the status of each response head; a head ends at its blank line, and 1xx heads are
// followed by the real one.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    const std::size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      long status = 0;
      std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
      exchange.status = status;
    }
  } else if ((line == "\r\n" || line == "\n") && exchange.status >= 200) {
    exchange.headers_done = true;
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  exchange.headers_done = true;
  exchange.pending.append(data, size * count);
  return size * count;
}

// An easy handle whose one setting of substance is the total time-out.
Result<CurlHandle> build_llm_http_client(const LlmConfig& config) {
  CurlHandle easy = new_curl_handle();
  if (!easy) return fail(llm_http::failure(config, "创建 HTTP 客户端失败：", "cannot create a curl handle"));
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min<std::uint64_t>(config.timeout_ms, LONG_MAX)));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // Only the two web schemes: a configured base URL never reaches files or other protocols.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  return easy;
}

std::unique_ptr<curl_slist, SlistDeleter> header_list(const LlmConfig& config) {
  HttpHeaders headers{{"Content-Type", "application/json"}};
  apply_llm_auth_headers(headers, config);
  curl_slist* list = nullptr;
  // An empty Expect keeps libcurl from holding a large body back for a "100 Continue".
  list = curl_slist_append(list, "Expect:");
  for (const auto& [name, value] : headers) {
    // "Name;" is libcurl's form of a header sent with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  return std::unique_ptr<curl_slist, SlistDeleter>(list);
}

}  // namespace

LlmHttpResponse::LlmHttpResponse(std::unique_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
LlmHttpResponse::LlmHttpResponse(LlmHttpResponse&&) noexcept = default;
LlmHttpResponse& LlmHttpResponse::operator=(LlmHttpResponse&&) noexcept = default;
LlmHttpResponse::~LlmHttpResponse() = default;

long LlmHttpResponse::status() const { return exchange_->status; }

std::expected<std::optional<std::string>, std::string> LlmHttpResponse::next_chunk(
    const std::function<bool()>& cancelled) {
  Exchange& exchange = *exchange_;
  while (exchange.pending.empty() && !exchange.finished) {
    if (cancelled && cancelled()) return std::nullopt;
    exchange.step();
  }
  if (!exchange.pending.empty()) return std::exchange(exchange.pending, std::string());
  if (exchange.result != CURLE_OK) return std::unexpected(exchange.failure_text());
  return std::nullopt;
}

Result<LlmHttpResponse> send_llm_request(const LlmConfig& config, LlmTask task, std::span<const LlmMessage> messages,
                                         bool stream) {
  auto easy = build_llm_http_client(config);
  if (!easy) return fail(easy.error());
  auto exchange = std::make_unique<Exchange>();
  exchange->easy = std::move(*easy);
  exchange->multi.reset(curl_multi_init());
  if (!exchange->multi)
    return fail(llm_http::failure(config, "创建 HTTP 客户端失败：", "cannot create a curl multi handle"));
  exchange->url = llm_endpoint_url(config);
  exchange->body = dump_compact(build_llm_request_body(config, task, messages, stream));
  exchange->headers = header_list(config);

  CURL* handle = exchange->easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, exchange->url.c_str());
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, exchange->body.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange->body.size()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, exchange->headers.get());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, exchange->error_text);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, exchange.get());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, exchange.get());
  if (curl_multi_add_handle(exchange->multi.get(), handle) != CURLM_OK) {
    return fail(llm_http::failure(config, "创建 HTTP 客户端失败：", "cannot start the transfer"));
  }
  while (!exchange->headers_done && !exchange->finished) exchange->step();
  if (!exchange->headers_done) {
    if (exchange->result != CURLE_OK)
      return fail(llm_http::failure(config, "调用模型失败：", exchange->failure_text()));
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &exchange->status);
  }
  return LlmHttpResponse(std::move(exchange));
}

}  // namespace brenlo
