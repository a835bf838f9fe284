/*
 * Checks the HTTP exchange with a model provider in both wire styles, chat completions and
 * Anthropic messages. The URL, body and header builders are tested on their own; the other tests
 * send real requests, most of them to a double that plays back a scripted reply in chosen chunks.
 * Two helpers carry those exchanges: one sends a streamed request and collects the fragments, the
 * other sends a plain one and reads the reply whole. The double keeps its reply until the next one
 * is set, so a test must set it before it sends. Failures come back as results and are compared by
 * their rendered text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lib/app_error.h"
#include "llm/client/http_transport.h"
#include "support/llm_double.h"

namespace brenlo {
namespace {

using testing::LlmDouble;
using testing::LlmDoubleReply;
using testing::LlmUsageCounts;

// The masking tests depend on the form of this key: it has 18 characters, which their cut
// positions count on, and it contains "-", which one of them writes as an escape.
constexpr const char* kKey = "sk-test-0123456789";

// Two system messages stand apart from each other, so a body in the Anthropic style has to collect
// both and still keep the remaining three in order.
const std::vector<LlmMessage> kMessages = {
    {"system", "rules"}, {"user", "question"}, {"assistant", "answer"}, {"system", "more rules"}, {"user", "again"}};

// The values are chosen to show mistakes. The key has blanks around it, so a header sent untrimmed
// would differ, and the two tasks have different models, so a body shows which task it was built
// for.
LlmConfig config_for(const std::string& base_url, bool anthropic = false) {
  LlmConfig config;
  config.base_url = base_url;
  config.api_key = std::string("  ") + kKey + " ";
  config.model_chat = "chat-model";
  config.model_ingest = "ingest-model";
  config.api_mode = anthropic ? "anthropic_messages" : "chat_completions";
  config.timeout_ms = 20000;
  return config;
}

// The result has two levels. An error means that the exchange failed, while an empty optional
// means that it ended well but without usable token counts. The fragments are kept apart from it
// because text may arrive before a failure.
struct Streamed {
  std::vector<std::string> fragments;
  Result<std::optional<ReportedUsage>> result;
};

// Runs one streamed exchange for the chat task. Both callbacks are optional: an empty cancelled is
// passed on as it is, so the stream reader must cope with an empty function, and an empty accept
// takes every fragment.
Streamed stream_from(const LlmConfig& config, const std::function<bool()>& cancelled = {},
                     const std::function<bool(std::string_view)>& accept = {}) {
  Streamed out{{}, std::nullopt};
  auto response = send_llm_request(config, LlmTask::Chat, kMessages, true);
  if (!response) {
    out.result = std::unexpected(response.error());
    return out;
  }
  out.result = stream_llm_reply(*response, config, cancelled, [&](std::string_view fragment) {
    // The fragment is copied before accept is asked, so a refused fragment is still in the list.
    // The test with the refusing sink counts on this.
    out.fragments.emplace_back(fragment);
    return accept ? accept(fragment) : true;
  });
  return out;
}

// The counterpart without streaming, which uses the ingest task and so the other model. Sending
// and reading fail separately, and either error is handed on unchanged.
Result<LlmReply> whole_from(const LlmConfig& config) {
  auto response = send_llm_request(config, LlmTask::Ingest, kMessages, false);
  if (!response) return std::unexpected(response.error());
  return read_llm_reply(*response, config);
}

std::string error_text(const AppError& error) { return render_app_error(error); }

// Trailing slashes are dropped, however many there are, before the path of the style is added. For
// ollama-local a missing /v1 is put in, but one already there is not doubled, so both spellings of
// its address give the same URL. Other providers get no such addition. An empty base leaves a bare
// path, which fails later, on sending.
TEST(LlmHttp, EndpointUrl) {
  const struct {
    std::string provider, base_url, api_mode, expected;
  } cases[] = {
      {"ollama-local", "http://localhost:11434/v1/", "chat_completions", "http://localhost:11434/v1/chat/completions"},
      {"ollama-local", "http://localhost:11434", "chat_completions", "http://localhost:11434/v1/chat/completions"},
      {"ollama-local", "http://localhost:11434/v1/", " Anthropic_Messages ", "http://localhost:11434/v1/messages"},
      {"deepseek", "https://api.example/v1", "chat_completions", "https://api.example/v1/chat/completions"},
      {"custom", "https://api.example/v1///", "anthropic_messages", "https://api.example/v1/messages"},
      {"custom", "", "", "/chat/completions"},
  };
  for (const auto& c : cases) {
    LlmConfig config;
    config.provider = c.provider;
    config.base_url = c.base_url;
    config.api_mode = c.api_mode;
    EXPECT_EQ(llm_endpoint_url(config), c.expected) << c.provider << " " << c.base_url << " " << c.api_mode;
  }
}

// The bodies are compared as text, so the order of the fields counts as well as their values. The
// temperature shows the float 0.2 widened to double, 0.20000000298023224, unlike the settings
// view, which prints 0.2.
TEST(LlmHttp, RequestBodies) {
  LlmConfig chat = config_for("http://x");
  LlmConfig anthropic = config_for("http://x", true);
  LlmConfig nan_temperature = chat;
  // JSON has no way to write NaN, so the field must come out as null and the body must stay valid.
  nan_temperature.temperature = std::numeric_limits<float>::quiet_NaN();
  LlmConfig half = anthropic;
  half.temperature = 0.5f;
  const std::string chat_messages =
      R"([{"role":"system","content":"rules"},{"role":"user","content":"question"},)"
      R"({"role":"assistant","content":"answer"},{"role":"system","content":"more rules"},{"role":"user","content":"again"}])";
  // In the Anthropic style the system messages leave the list and are joined by a blank line into
  // the separate system field. That field is written even when it is empty. The chat style keeps
  // them in their places.
  const std::string plain_messages =
      R"([{"role":"user","content":"question"},{"role":"assistant","content":"answer"},{"role":"user","content":"again"}])";
  const struct {
    const char* name;
    const LlmConfig& config;
    LlmTask task;
    std::vector<LlmMessage> messages;
    // In the chat style a streamed request also asks for the token usage through stream_options;
    // without streaming that field must be absent.
    bool stream;
    std::string expected;
  } cases[] = {
      {"chat streamed", chat, LlmTask::Chat, kMessages, true,
       R"({"model":"chat-model","messages":)" + chat_messages +
           R"(,"temperature":0.20000000298023224,"max_tokens":2048,"stream":true,"stream_options":{"include_usage":true}})"},
      {"chat whole, ingest model", chat, LlmTask::Ingest, kMessages, false,
       R"({"model":"ingest-model","messages":)" + chat_messages +
           R"(,"temperature":0.20000000298023224,"max_tokens":2048,"stream":false})"},
      {"temperature not finite",
       nan_temperature,
       LlmTask::Chat,
       {},
       false,
       R"({"model":"chat-model","messages":[],"temperature":null,"max_tokens":2048,"stream":false})"},
      {"anthropic", anthropic, LlmTask::Chat, kMessages, true,
       R"({"model":"chat-model","max_tokens":2048,"temperature":0.20000000298023224,"messages":)" + plain_messages +
           R"(,"system":"rules\n\nmore rules","stream":true})"},
      {"anthropic without system",
       half,
       LlmTask::Ingest,
       {{"user", "q"}},
       false,
       R"({"model":"ingest-model","max_tokens":2048,"temperature":0.5,"messages":[{"role":"user","content":"q"}],"system":"","stream":false})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_llm_request_body(c.config, c.task, c.messages, c.stream).dump(), c.expected) << c.name;
  }
}

// The styles treat a missing key differently. The chat style leaves the Authorization header out,
// also for a key of blanks, while the Anthropic style sends x-api-key empty. The Origin header
// depends on the provider and not on the style, so ollama-local has it in both.
TEST(LlmHttp, AuthHeaders) {
  const struct {
    const char* name;
    std::string provider;
    bool anthropic;
    std::optional<std::string> key;
    HttpHeaders expected;
  } cases[] = {
      {"bearer, key trimmed", "custom", false, " k1 ", {{"Authorization", "Bearer k1"}}},
      {"no key", "deepseek", false, std::nullopt, {}},
      {"blank key", "custom", false, " \u3000", {}},
      {"anthropic", "custom", true, "k2", {{"x-api-key", "k2"}, {"anthropic-version", "2023-06-01"}}},
      {"anthropic without key", "custom", true, std::nullopt, {{"x-api-key", ""}, {"anthropic-version", "2023-06-01"}}},
      {"ollama", "ollama-local", false, "k3", {{"Origin", "http://localhost"}, {"Authorization", "Bearer k3"}}},
      {"ollama anthropic",
       "ollama-local",
       true,
       std::nullopt,
       {{"Origin", "http://localhost"}, {"x-api-key", ""}, {"anthropic-version", "2023-06-01"}}},
  };
  for (const auto& c : cases) {
    LlmConfig config;
    config.provider = c.provider;
    config.api_mode = c.anthropic ? "anthropic_messages" : "chat_completions";
    config.api_key = c.key;
    HttpHeaders headers;
    apply_llm_auth_headers(headers, config);
    // The whole set is compared, so a header too many fails as well as a missing one.
    EXPECT_EQ(headers, c.expected) << c.name;
  }
}

// Checks what arrives at the server, after the transport has added its part. The scripted reply is
// in the chat style for all rows, which does no harm because the replies are not parsed here.
TEST(LlmHttp, RequestsCarryTheirHeadersAndBody) {
  LlmDouble provider;
  provider.set_reply(testing::json_reply(testing::openai_json("ok")));
  const struct {
    const char* name;
    std::string provider;
    bool anthropic;
    bool with_key;
    std::string path;
    std::vector<std::pair<std::string, std::string>> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"chat with key",
       "custom",
       false,
       true,
       "/v1/chat/completions",
       {{"Content-Type", "application/json"}, {"Authorization", std::string("Bearer ") + kKey}},
       {"x-api-key", "anthropic-version", "Origin"}},
      {"chat without key", "custom", false, false, "/v1/chat/completions", {}, {"Authorization", "x-api-key"}},
      {"anthropic with key",
       "custom",
       true,
       true,
       "/v1/messages",
       {{"x-api-key", kKey}, {"anthropic-version", "2023-06-01"}},
       {"Authorization"}},
      // The empty x-api-key goes out too, but the server library drops empty headers on reading.
      {"anthropic without key",
       "custom",
       true,
       false,
       "/v1/messages",
       {{"anthropic-version", "2023-06-01"}},
       {"Authorization"}},
      {"ollama",
       "ollama-local",
       false,
       false,
       "/v1/chat/completions",
       {{"Origin", "http://localhost"}},
       {"Authorization"}},
  };
  for (const auto& c : cases) {
    // The base ends in "/v1/", so the expected paths also show that no slash or version is doubled
    // on the way.
    LlmConfig config = config_for(provider.base_url() + "/v1/", c.anthropic);
    config.provider = c.provider;
    if (!c.with_key) config.api_key.reset();
    auto response = send_llm_request(config, LlmTask::Chat, kMessages, false);
    ASSERT_TRUE(response) << c.name << ": " << error_text(response.error());
    const testing::RecordedRequest request = provider.last_request();
    EXPECT_EQ(request.method, "POST") << c.name;
    EXPECT_EQ(request.path, c.path) << c.name;
    // The expected body comes from the same builder that the transport uses. This line therefore
    // proves that the body is sent unaltered; its content is pinned by the body test above.
    EXPECT_EQ(request.body, build_llm_request_body(config, LlmTask::Chat, kMessages, false).dump()) << c.name;
    for (const auto& [name, value] : c.present) {
      EXPECT_TRUE(request.has_header(name)) << c.name << " lacks " << name;
      EXPECT_EQ(request.header(name), value) << c.name << " " << name;
    }
    for (const std::string& name : c.absent) EXPECT_FALSE(request.has_header(name)) << c.name << " sends " << name;
  }
}

// The fragments must come out as they were put in, one for each event, however the bytes were cut.
// With CRLF line ends the result has to be the same.
TEST(LlmHttp, StreamsFragmentsAndUsageInBothStyles) {
  LlmDouble provider;
  const std::vector<std::string> fragments = {"你好", "，世界", "!"};
  const LlmUsageCounts counts{12, 34};
  const std::string openai = testing::openai_stream(fragments, counts);
  const std::string anthropic = testing::anthropic_stream(fragments, counts);
  const struct {
    const char* name;
    bool anthropic;
    std::string stream;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> usage;
  } cases[] = {
      {"openai", false, openai, std::pair<std::uint64_t, std::uint64_t>{12, 34}},
      {"openai crlf", false, testing::with_crlf(openai), std::pair<std::uint64_t, std::uint64_t>{12, 34}},
      {"openai without usage", false, testing::openai_stream(fragments), std::nullopt},
      {"anthropic", true, anthropic, std::pair<std::uint64_t, std::uint64_t>{12, 34}},
      {"anthropic crlf", true, testing::with_crlf(anthropic), std::pair<std::uint64_t, std::uint64_t>{12, 34}},
      {"anthropic without usage", true, testing::anthropic_stream(fragments), std::nullopt},
  };
  for (const auto& c : cases) {
    // Cut every five bytes, so characters, line ends and event ends are split between chunks.
    std::vector<std::size_t> cuts;
    // A Chinese character takes three bytes in UTF-8, so steps of five land inside some of them. A
    // reader that decoded chunk by chunk would break the text.
    for (std::size_t at = 5; at < c.stream.size(); at += 5) cuts.push_back(at);
    provider.set_reply(LlmDoubleReply{.chunks = testing::split_at(c.stream, cuts)});
    const Streamed streamed = stream_from(config_for(provider.base_url(), c.anthropic));
    ASSERT_TRUE(streamed.result) << c.name << ": " << error_text(streamed.result.error());
    EXPECT_EQ(streamed.fragments, fragments) << c.name;
    // Asserted before the counts are read, since the lines below look into the optional and it
    // must hold a value by then.
    ASSERT_EQ(streamed.result->has_value(), c.usage.has_value()) << c.name;
    if (c.usage) {
      EXPECT_EQ((*streamed.result)->prompt_tokens, c.usage->first) << c.name;
      EXPECT_EQ((*streamed.result)->completion_tokens, c.usage->second) << c.name;
    }
  }
}

TEST(LlmHttp, StreamSkipsWhatItCannotReadAndGoesOnAfterDone) {
  LlmDouble provider;
  // In order: data that is not JSON, a comment and an empty content give no fragment. "a" is
  // delivered although its usage is unusable. [DONE] does not end the reading, so "b" still
  // arrives. The last event lacks the blank line that would close it, so "lost" is dropped when
  // the stream ends.
  const std::string stream =
      std::string("data: not json\n\n") + ": comment\n\n" + "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}\n\n" +
      "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}],\"usage\":{\"prompt_tokens\":-1}}\n\n" +
      "data: [DONE]\n\n" + "data: {\"choices\":[{\"delta\":{\"content\":\"b\"}}]}\n\n" +
      "data: {\"usage\":{\"prompt_tokens\":1,\"completion_tokens\":2.5}}\n\n" +
      "data: {\"choices\":[{\"delta\":{\"content\":\"lost\"}}]}";
  provider.set_reply(LlmDoubleReply{.chunks = {stream}});
  const Streamed streamed = stream_from(config_for(provider.base_url()));
  ASSERT_TRUE(streamed.result);
  EXPECT_EQ(streamed.fragments, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(streamed.result->has_value());  // the completion count was no integer
}

// A provider may fail after it has begun to answer. The exchange then ends as an error, yet the
// text delivered before it stays delivered, so a caller must expect fragments followed by a
// failure. Both styles lead to the same message, taken from the message field; the error type is
// not shown.
TEST(LlmHttp, ErrorReportedInsideAStreamFailsTheExchange) {
  LlmDouble provider;
  const struct {
    const char* name;
    bool anthropic;
    std::string stream;
  } cases[] = {
      {"anthropic", true,
       testing::sse_event(Json{{"type", "content_block_delta"}, {"delta", Json{{"text", "part"}}}}) +
           "event: error\ndata: "
           "{\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}\n\n"},
      {"openai", false,
       testing::sse_event(Json{{"choices", Json::array({Json{{"delta", Json{{"content", "part"}}}}})}}) +
           "data: {\"error\":{\"message\":\"Overloaded\"}}\n\n"},
  };
  for (const auto& c : cases) {
    provider.set_reply(LlmDoubleReply{.chunks = {c.stream}});
    const Streamed streamed = stream_from(config_for(provider.base_url(), c.anthropic));
    ASSERT_FALSE(streamed.result) << c.name;
    EXPECT_EQ(error_text(streamed.result.error()), "内部错误：模型流返回错误：Overloaded") << c.name;
    EXPECT_EQ(streamed.fragments, std::vector<std::string>{"part"}) << c.name;
  }
}

// The order must be decode, mask, cut. Cutting first would leave just "sk-te" of the key, which no
// longer matches the whole key and would be shown. Masking the raw bytes would miss the escaped
// spelling, which turns into the key when the JSON is decoded.
TEST(LlmHttp, AKeyEchoedInAStreamedErrorIsMaskedBeforeTheCut) {
  LlmDouble provider;
  // The echo straddles the 400-character cut, once raw and once with its "-" escaped.
  std::string escaped_key;
  for (const char c : std::string_view(kKey)) escaped_key += c == '-' ? std::string("\\u002d") : std::string(1, c);
  // With 395 characters in front, the masked key takes the count to 398, so two characters of the
  // tail, " t", still fit within the 400. The ellipsis comes on top of those.
  const std::string lead(395, 'e');
  for (const std::string& written_key : {std::string(kKey), escaped_key}) {
    const std::string stream = "data: {\"error\":{\"message\":\"" + lead + written_key + " tail\"}}\n\n";
    provider.set_reply(LlmDoubleReply{.chunks = testing::split_at(stream, {stream.size() / 2})});
    const Streamed streamed = stream_from(config_for(provider.base_url()));
    ASSERT_FALSE(streamed.result);
    EXPECT_EQ(error_text(streamed.result.error()), "内部错误：模型流返回错误：" + lead + "***" + " t…") << written_key;
  }
}

// The text is returned with its outer blanks, as " 答案 " shows, but a reply of nothing except white
// space, U+3000 included, is an error. Anthropic text blocks are joined without a separator and
// other kinds of block are passed over. Usage needs both counts: with prompt_tokens alone it is
// left empty, and the reply still succeeds.
TEST(LlmHttp, WholeReplies) {
  LlmDouble provider;
  const struct {
    const char* name;
    bool anthropic;
    std::string body;
    std::string text;  // empty: the exchange fails with `error`
    std::optional<std::pair<std::uint64_t, std::uint64_t>> usage;
    std::string error;
  } cases[] = {
      {"openai", false, testing::openai_json(" 答案 ", LlmUsageCounts{5, 7}), " 答案 ",
       std::pair<std::uint64_t, std::uint64_t>{5, 7}, ""},
      {"openai without usage", false, testing::openai_json("x"), "x", std::nullopt, ""},
      {"openai half usage", false, R"({"choices":[{"message":{"content":"x"}}],"usage":{"prompt_tokens":3}})", "x",
       std::nullopt, ""},
      {"anthropic blocks joined", true,
       R"({"content":[{"type":"text","text":"a"},{"type":"tool_use","id":"t"},{"type":"text","text":"b"}],)"
       R"("usage":{"input_tokens":9,"output_tokens":4}})",
       "ab", std::pair<std::uint64_t, std::uint64_t>{9, 4}, ""},
      {"white space only", false, testing::openai_json(" \n\u3000"), "", std::nullopt, "内部错误：模型返回了空内容"},
      {"anthropic content not a list", true, R"({"content":"text"})", "", std::nullopt, "内部错误：模型返回了空内容"},
      {"not json", false, "<html>", "", std::nullopt, "内部错误：解析 LLM 响应失败："},
  };
  for (const auto& c : cases) {
    provider.set_reply(testing::json_reply(c.body));
    const Result<LlmReply> reply = whole_from(config_for(provider.base_url(), c.anthropic));
    if (!c.error.empty()) {
      ASSERT_FALSE(reply) << c.name;
      // Only the start is compared, because the parser's own details follow the colon when the
      // body is not JSON.
      EXPECT_TRUE(error_text(reply.error()).starts_with(c.error)) << c.name << ": " << error_text(reply.error());
      continue;
    }
    ASSERT_TRUE(reply) << c.name << ": " << error_text(reply.error());
    EXPECT_EQ(reply->text, c.text) << c.name;
    ASSERT_EQ(reply->usage.has_value(), c.usage.has_value()) << c.name;
    if (c.usage) {
      EXPECT_EQ(reply->usage->prompt_tokens, c.usage->first) << c.name;
      EXPECT_EQ(reply->usage->completion_tokens, c.usage->second) << c.name;
    }
  }
}

// An error status must give the same message on both paths, although a streamed reply is read by
// different code. A code without a known name is still shown by its number, and a byte that is not
// valid UTF-8 is replaced by U+FFFD so that the message stays valid text.
TEST(LlmHttp, ErrorStatusesNameTheStatusAndNeverShowTheKey) {
  LlmDouble provider;
  // The provider echoes the key in its body; the cut falls inside the first 400 characters.
  const std::string body = std::string(390, 'e') + kKey + std::string(1000, 'f');
  // Masking comes before the cut here too: 390 letters, three asterisks and seven more letters
  // make 400. Counting the 18 characters of the key instead would leave no room for any "f".
  const std::string shown = std::string(390, 'e') + "***" + std::string(7, 'f') + "…";
  const struct {
    int status;
    std::string body;
    std::string message;
  } cases[] = {
      {401, body, "内部错误：模型返回 401 Unauthorized：" + shown},
      {429, "slow down", "内部错误：模型返回 429 Too Many Requests：slow down"},
      {599, "", "内部错误：模型返回 599 <unknown status code>："},
      {500, "bad \xff byte", "内部错误：模型返回 500 Internal Server Error：bad \uFFFD byte"},
  };
  for (const auto& c : cases) {
    for (const bool streamed : {true, false}) {
      provider.set_reply(LlmDoubleReply{.status = c.status, .content_type = "text/plain", .chunks = {c.body}});
      const LlmConfig config = config_for(provider.base_url());
      const std::string text =
          streamed ? error_text(stream_from(config).result.error()) : error_text(whole_from(config).error());
      EXPECT_EQ(text, c.message) << c.status << (streamed ? " streamed" : " whole");
      EXPECT_EQ(text.find(kKey), std::string::npos);
    }
  }
}

// All three fail on sending, before there is a response to read, and share one prefix. An address
// without a host and a scheme other than HTTP are thus reported like a failed connection, as a
// result and not as an exception.
TEST(LlmHttp, RequestsThatCannotBeSent) {
  const struct {
    const char* name;
    std::string base_url;
  } cases[] = {
      {"nothing listens", testing::closed_port_url()},
      {"empty base URL", ""},
      {"other scheme", "file:///etc"},
  };
  for (const auto& c : cases) {
    const auto response = send_llm_request(config_for(c.base_url), LlmTask::Chat, kMessages, true);
    ASSERT_FALSE(response) << c.name;
    const std::string text = error_text(response.error());
    EXPECT_TRUE(text.starts_with("内部错误：调用模型失败：")) << c.name << ": " << text;
    // The configuration does hold the key, so this shows that it does not slip into the message
    // together with the request's details.
    EXPECT_EQ(text.find(kKey), std::string::npos) << c.name;
  }
}

// The two readers report a timeout in different words. In the streamed case the first fragment has
// been delivered by then and stays in the list. In the other case the body never completes, so it
// makes no difference that it is written as a stream.
TEST(LlmHttp, StalledReplyRunsIntoTheTimeout) {
  LlmDouble provider;
  const std::string stream = testing::openai_stream({"first", "second"});
  // The 2 takes in the blank line that closes the event. Without it the first chunk would hold an
  // unfinished event, and "first" would not be delivered before the stall.
  const std::size_t first_event_end = stream.find("\n\n") + 2;
  for (const bool streamed : {true, false}) {
    provider.set_reply(LlmDoubleReply{.chunks = testing::split_at(stream, {first_event_end}), .stall_after_chunks = 1});
    LlmConfig config = config_for(provider.base_url());
    config.timeout_ms = 300;
    if (streamed) {
      const Streamed result = stream_from(config);
      ASSERT_FALSE(result.result);
      EXPECT_TRUE(error_text(result.result.error()).starts_with("内部错误：读取模型流失败："))
          << error_text(result.result.error());
      EXPECT_EQ(result.fragments, std::vector<std::string>{"first"});
    } else {
      const Result<LlmReply> reply = whole_from(config);
      ASSERT_FALSE(reply);
      EXPECT_TRUE(error_text(reply.error()).starts_with("内部错误：读取模型响应失败：")) << error_text(reply.error());
    }
  }
}

// Stopping on request is a success without usage and not an error. A caller who must tell a
// stopped stream from a finished one has to remember that it asked for the stop.
TEST(LlmHttp, CancellationAndARefusingSinkEndTheStreamQuietly) {
  LlmDouble provider;
  const std::string stream = testing::openai_stream({"first", "second", "third"});
  const std::size_t first_event_end = stream.find("\n\n") + 2;
  // The stall lasts until the double ends, far beyond any wait the test could sit out unnoticed:
  // only a reader that stops without waiting for more bytes gets past it.
  provider.set_reply(LlmDoubleReply{.chunks = testing::split_at(stream, {first_event_end}), .stall_after_chunks = 1});
  LlmConfig config = config_for(provider.base_url());
  // Far longer than the test should take. A timeout would also come back as an error, so it could
  // not pass for a cancellation.
  config.timeout_ms = 60000;

  std::atomic<bool> cancelled = false;
  // The sink sets the flag on the first fragment, just before the stall begins. The reader
  // therefore has to ask again while it waits for bytes, not merely when some arrive.
  const Streamed cancelled_mid_stall = stream_from(
      config, [&] { return cancelled.load(); },
      [&](std::string_view) {
        cancelled = true;
        return true;
      });
  ASSERT_TRUE(cancelled_mid_stall.result) << error_text(cancelled_mid_stall.result.error());
  EXPECT_EQ(cancelled_mid_stall.fragments, std::vector<std::string>{"first"});

  // Cancelled from the start, the reader must deliver nothing, even though the first event is sent
  // without delay.
  const Streamed cancelled_at_once = stream_from(config, [] { return true; });
  ASSERT_TRUE(cancelled_at_once.result);
  EXPECT_TRUE(cancelled_at_once.fragments.empty());

  // This reply has no stall, so all three events are there to be read. The list still ends at
  // "first", which shows that the refusal stopped the delivery and not a lack of data.
  provider.set_reply(LlmDoubleReply{.chunks = {stream}});
  const Streamed refused = stream_from(config, {}, [](std::string_view) { return false; });
  ASSERT_TRUE(refused.result);
  EXPECT_EQ(refused.fragments, std::vector<std::string>{"first"});
}

// An event is held until its closing blank line arrives, so one that never closes would grow
// without limit. The cap turns that into an error, and fragments from earlier events remain
// delivered.
TEST(LlmHttp, AnEventBeyondTheCapFailsTheStream) {
  LlmDouble provider;
  // The payload alone is as long as the cap, so the "data: " in front takes the event six bytes
  // over it. No blank line follows, so the event is never complete.
  const std::string endless_event = "data: " + std::string(kMaxLlmEventBytes, 'x');
  provider.set_reply(LlmDoubleReply{.chunks = {testing::openai_stream({"first"}), endless_event}});
  const Streamed streamed = stream_from(config_for(provider.base_url()));
  ASSERT_FALSE(streamed.result);
  EXPECT_EQ(error_text(streamed.result.error()),
            "内部错误：读取模型流失败：事件超过 " + std::to_string(kMaxLlmEventBytes) + " 字节上限");
  EXPECT_EQ(streamed.fragments, std::vector<std::string>{"first"});
}

}  // namespace
}  // namespace brenlo
