// Reading a provider's reply: the status check, the event stream and the whole JSON document.
// The two API dialects differ only in where the text and the token counts stand.
#include <cstdint>

#include "lib/text.h"
#include "llm/client/http_transport.h"
#include "llm/client/http_transport_detail.h"
#include "llm/client/presets.h"
#include "llm/client/sse.h"

namespace brenlo {
namespace {

constexpr std::size_t kErrorMessageChars = 400;

bool is_success(long status) { return status >= 200 && status <= 299; }

// The member `key` of an object, or null when `value` is no object or lacks it.
const Json* member(const Json* value, std::string_view key) {
  // Null in gives null out, so lookups can be chained without a test at each level. A member that
  // is present but holds JSON null still comes back as a non-null pointer.
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto found = value->find(key);
  return found == value->end() ? nullptr : &*found;
}

// Walks down nested objects one key at a time; after the first missing key `at` stays null through
// the remaining ones. In {"usage":{"prompt_tokens":12}} the keys usage and prompt_tokens end at
// 12. The result points into `value` and is valid only while that document lives.
const Json* path(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* at = &value;
  for (std::string_view key : keys) at = member(at, key);
  return at;
}

// Only non-negative integers count: 12 is taken, while -1, 12.5, "12" and null all read as no
// count.
std::optional<std::uint64_t> token_count(const Json* value) {
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  return value->get<std::uint64_t>();
}

// The view borrows the document's own string, so callers copy it before the payload goes away.
std::optional<std::string_view> non_empty_text(const Json* value) {
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
  return value->get_ref<const std::string&>();
}

// Half a report is dropped rather than completed with a zero: a prompt count of 10 without a
// completion count gives nullopt.
std::optional<ReportedUsage> both_counts(std::optional<std::uint64_t> prompt, std::optional<std::uint64_t> completion) {
  if (!prompt || !completion) return std::nullopt;
  return ReportedUsage{*prompt, *completion};
}

// The whole remaining body, or why it could not be read (a transfer failure, or the cap).
std::expected<std::string, std::string> read_body(LlmHttpResponse& response) {
  std::string body;
  for (;;) {
    // No cancel callback is passed, so this loop ends only with the body, a transfer failure or
    // the cap.
    auto chunk = response.next_chunk();
    if (!chunk) return std::unexpected(chunk.error());
    if (!*chunk) return body;
    // Tested before the append, so `body` never grows past the cap; a reply of exactly 33554432
    // bytes is still accepted.
    if (body.size() + (*chunk)->size() > kMaxLlmReplyBytes) {
      return std::unexpected("响应超过 " + std::to_string(kMaxLlmReplyBytes) + " 字节上限");
    }
    body += **chunk;
  }
}

// The counts seen so far in one stream; a later report overwrites an earlier one.
struct StreamState {
  bool anthropic = false;
  std::optional<std::uint64_t> prompt;
  std::optional<std::uint64_t> completion;
};

// What one payload of the stream says.
struct StreamEvent {
  // At most one of the two is set. Both empty means the payload held only counts or nothing of
  // use, and the stream goes on.
  std::optional<std::string> fragment;
  std::optional<std::string> error;  // the provider reported a failure mid-stream
};

// Goes from the most specific text to the least: the error's `message`, the error itself when it
// is a string, else the whole payload as JSON. A null `error` falls through to the last.
std::string describe_stream_error(const Json& payload, const Json* error) {
  if (const auto message = non_empty_text(member(error, "message"))) return std::string(*message);
  if (const auto text = non_empty_text(error)) return std::string(*text);
  return dump_compact(payload);
}

// The prompt count comes with the opening event and the completion count with a later one, which
// is why the state outlives a single call. Types not named here give an empty event.
StreamEvent read_anthropic_event(const Json& payload, StreamState& state) {
  const Json* type = member(&payload, "type");
  if (type == nullptr || !type->is_string()) return {};
  const auto& name = type->get_ref<const std::string&>();
  if (name == "message_start") {
    if (const auto count = token_count(path(payload, {"message", "usage", "input_tokens"}))) state.prompt = count;
  } else if (name == "message_delta") {
    // The state is touched only when a valid count is present, so an event without one keeps the
    // earlier value; reports of 5 and then 42 leave 42, not 47.
    if (const auto count = token_count(path(payload, {"usage", "output_tokens"}))) state.completion = count;
  } else if (name == "content_block_delta") {
    // Deltas without a non-empty `text`, such as pieces of tool input, yield no fragment.
    if (const auto text = non_empty_text(path(payload, {"delta", "text"}))) return {std::string(*text), std::nullopt};
  } else if (name == "error") {
    return {std::nullopt, describe_stream_error(payload, member(&payload, "error"))};
  }
  return {};
}

StreamEvent read_chat_completions_event(const Json& payload, StreamState& state) {
  // Looked at first, so a payload with an error delivers neither counts nor text. An explicit
  // "error": null is no failure.
  if (const Json* error = member(&payload, "error"); error != nullptr && !error->is_null()) {
    return {std::nullopt, describe_stream_error(payload, error)};
  }
  // Read before the look at `choices`, because the closing usage chunk of a stream has an empty
  // `choices` array and would otherwise leave through the early return.
  if (const auto count = token_count(path(payload, {"usage", "prompt_tokens"}))) state.prompt = count;
  if (const auto count = token_count(path(payload, {"usage", "completion_tokens"}))) state.completion = count;
  const Json* choices = member(&payload, "choices");
  if (choices == nullptr || !choices->is_array() || choices->empty()) return {};
  if (const auto text = non_empty_text(path(choices->front(), {"delta", "content"})))
    return {std::string(*text), std::nullopt};
  return {};
}

StreamEvent read_stream_event(std::string_view payload_text, StreamState& state) {
  const std::optional<Json> payload = parse_json(utf8_lossy(payload_text));
  // Text that is not JSON, such as the closing [DONE] marker, is passed over instead of ending the
  // stream with an error.
  if (!payload) return {};
  return state.anthropic ? read_anthropic_event(*payload, state) : read_chat_completions_event(*payload, state);
}

// Anthropic blocks are joined in order without a separator, so "Hel" and "lo" give "Hello"; blocks
// without a text are skipped. The other dialect reads the first choice only. Missing parts give an
// empty string, which read_llm_reply reports as an empty reply.
std::string whole_reply_text(const Json& document, bool anthropic) {
  if (anthropic) {
    const Json* content = member(&document, "content");
    std::string text;
    if (content == nullptr || !content->is_array()) return text;
    for (const Json& block : *content) {
      if (const Json* part = member(&block, "text"); part != nullptr && part->is_string()) {
        text += part->get_ref<const std::string&>();
      }
    }
    return text;
  }
  const Json* choices = member(&document, "choices");
  if (choices == nullptr || !choices->is_array() || choices->empty()) return {};
  const Json* content = path(choices->front(), {"message", "content"});
  return content != nullptr && content->is_string() ? content->get<std::string>() : std::string();
}

std::optional<ReportedUsage> whole_reply_usage(const Json& document, bool anthropic) {
  const Json* usage = member(&document, "usage");
  if (anthropic)
    return both_counts(token_count(member(usage, "input_tokens")), token_count(member(usage, "output_tokens")));
  return both_counts(token_count(member(usage, "prompt_tokens")), token_count(member(usage, "completion_tokens")));
}

}  // namespace

Result<std::optional<ReportedUsage>> stream_llm_reply(LlmHttpResponse& response, const LlmConfig& config,
                                                      const std::function<bool()>& cancelled,
                                                      const LlmFragmentSink& sink) {
  if (!is_success(response.status())) {
    const auto body = read_body(response);
    return fail(llm_status_error(config, response.status(), body ? *body : std::string()));
  }
  // Calling an empty std::function throws, so its presence is tested first.
  const auto is_cancelled = [&cancelled] { return cancelled && cancelled(); };
  StreamState state{.anthropic = is_anthropic_mode(config.api_mode)};
  SseSplitter splitter;
  for (;;) {
    auto chunk = response.next_chunk(cancelled);
    if (!chunk) return fail(llm_http::failure(config, "读取模型流失败：", chunk.error()));
    if (!*chunk) break;
    // The splitter lives across chunks because an event may be cut anywhere between two of them;
    // one push can therefore give no payload or several.
    for (const std::string& payload : splitter.push(**chunk)) {
      const StreamEvent event = read_stream_event(payload, state);
      if (event.error) {
        const std::string shown = truncate_chars(llm_http::mask_key(config, *event.error), kErrorMessageChars);
        return fail(internal_error("模型流返回错误：" + shown));
      }
      if (!event.fragment) continue;
      // Asked again for each fragment, since one chunk may hold many. Stopping early returns only
      // what was counted so far: an Anthropic stream left before its message_delta has no
      // completion count and so reports no usage.
      if (is_cancelled() || !sink(*event.fragment)) return both_counts(state.prompt, state.completion);
    }
    // Looked at once per chunk, after the finished payloads were taken out, so an event that never
    // ends cannot fill memory.
    if (splitter.buffered_bytes() > kMaxLlmEventBytes) {
      return fail(
          llm_http::failure(config, "读取模型流失败：", "事件超过 " + std::to_string(kMaxLlmEventBytes) + " 字节上限"));
    }
  }
  return both_counts(state.prompt, state.completion);
}

Result<LlmReply> read_llm_reply(LlmHttpResponse& response, const LlmConfig& config) {
  const auto body = read_body(response);
  // The body comes before the status here, so a transfer that breaks during a 500 reply is
  // reported as a read failure; stream_llm_reply reports the status in that case.
  if (!body) return fail(llm_http::failure(config, "读取模型响应失败：", body.error()));
  if (!is_success(response.status())) return fail(llm_status_error(config, response.status(), *body));
  std::string parse_error;
  const std::optional<Json> document = parse_json(utf8_lossy(*body), &parse_error);
  if (!document) return fail(llm_http::failure(config, "解析 LLM 响应失败：", parse_error));
  const bool anthropic = is_anthropic_mode(config.api_mode);
  LlmReply reply{whole_reply_text(*document, anthropic), whole_reply_usage(*document, anthropic)};
  // Trimming serves the test only; `reply.text` is returned as it came. The streaming path has no
  // such test and ends normally without a fragment.
  if (trim_unicode(reply.text).empty()) return fail(internal_error("模型返回了空内容"));
  return reply;
}

}  // namespace brenlo
