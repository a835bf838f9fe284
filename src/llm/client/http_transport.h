// The HTTP side of the model providers: one POST to an OpenAI-style chat-completions endpoint or
// an Anthropic-style messages endpoint, and the reply read either as a stream of server-sent
// events (text fragments handed on as they arrive) or as one JSON document.
//
// Calling order for one exchange: send_llm_request, then stream_llm_reply or read_llm_reply
// (each begins with the status check). Nothing is kept between exchanges; every call blocks the
// calling thread, so callers on the async runtime hand it to the blocking pool.
//
// The API key goes into its header only. Every error text has the key masked, even where a
// provider echoes it back in an error body. All errors are internal messages.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/app_config.h"
#include "lib/app_error.h"
#include "lib/json.h"
#include "llm/client/usage.h"

namespace brenlo {

// A whole reply beyond this many bytes fails to read; so does a single streamed event.
inline constexpr std::size_t kMaxLlmReplyBytes = std::size_t{32} << 20;
inline constexpr std::size_t kMaxLlmEventBytes = std::size_t{4} << 20;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The base URL without its trailing "/"s, followed by "/messages" (Anthropic mode, any
// provider), "/v1/chat/completions" (provider "ollama-local", a trailing "/v1" of the base
// removed first) or "/chat/completions".
std::string llm_endpoint_url(const LlmConfig& config);

// The request body: model of the task, messages, temperature (the stored float widened; null
// when not finite), max_tokens and stream (with stream_options for a streamed chat-completions
// call); Anthropic mode sends the system messages joined by a blank line as `system` instead.
Json build_llm_request_body(const LlmConfig& config, LlmTask task, std::span<const LlmMessage> messages, bool stream);

// Appends, in order: Origin for "ollama-local"; x-api-key (always, possibly empty) and
// anthropic-version in Anthropic mode; otherwise Authorization "Bearer <key>" when a key is set.
void apply_llm_auth_headers(HttpHeaders& headers, const LlmConfig& config);

// "模型返回 <status> <reason>：<first 400 characters of the body>…" with the key masked.
AppError llm_status_error(const LlmConfig& config, long status, std::string_view body);

// A request on its way: the status has arrived, the body is read through the functions below.
// Dropping it closes the connection.
class LlmHttpResponse {
 public:
  struct Exchange;
  explicit LlmHttpResponse(std::unique_ptr<Exchange> exchange);
  LlmHttpResponse(LlmHttpResponse&&) noexcept;
  LlmHttpResponse& operator=(LlmHttpResponse&&) noexcept;
  ~LlmHttpResponse();

  long status() const;

  // The next bytes of the body; nullopt once it has ended or as soon as `cancelled` says so
  // (asked while waiting, so a stalled stream is left promptly). Error: why the transfer failed
  // (the total time-out included), in the client library's words.
  std::expected<std::optional<std::string>, std::string> next_chunk(const std::function<bool()>& cancelled = {});

 private:
  std::unique_ptr<Exchange> exchange_;
};

// POSTs the request body as application/json with the auth headers, under a total time-out of
// `timeout_ms` covering connection, request and the whole reply. Answers once the status has
// arrived, whatever it is. Errors: "创建 HTTP 客户端失败：…", "调用模型失败：…" (connection, TLS,
// time-out, a malformed or empty URL, a scheme other than http or https).
Result<LlmHttpResponse> send_llm_request(const LlmConfig& config, LlmTask task, std::span<const LlmMessage> messages,
                                         bool stream);

// Told each non-empty text fragment; false when it could not take it (its reader is gone).
using LlmFragmentSink = std::function<bool(std::string_view fragment)>;

// Reads a streamed reply after the status check (a body that cannot be read counts as empty in
// the error text). Returns normally when the body ends, when `cancelled` says so (it is asked
// before every fragment and while waiting) or when the sink refuses a fragment; the caller tells
// these apart by its own state. Answers the reported usage when both counts were seen.
// Errors: the status error, "读取模型流失败：…" (transfer failure, time-out, an event over the cap),
// "模型流返回错误：…" (the provider reported an error inside the stream). Fragments handed on
// before a failure stay delivered.
Result<std::optional<ReportedUsage>> stream_llm_reply(LlmHttpResponse& response, const LlmConfig& config,
                                                      const std::function<bool()>& cancelled,
                                                      const LlmFragmentSink& sink);

struct LlmReply {
  std::string text;  // as the provider wrote it, untrimmed
  std::optional<ReportedUsage> usage;
};

// Reads the whole body (up to kMaxLlmReplyBytes), then the status check, then the JSON document.
// Errors: "读取模型响应失败：…", the status error, "解析 LLM 响应失败：…", "模型返回了空内容" (the
// text is blank).
Result<LlmReply> read_llm_reply(LlmHttpResponse& response, const LlmConfig& config);

}  // namespace brenlo
