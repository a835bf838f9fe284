// A stand-in for an LLM provider: a real HTTP server (cpp-httplib) on 127.0.0.1, on a port the
// system chose. Every request is recorded (method, path, headers, body) and answered with the one
// programmed reply: a status and a body written as the chunks given, in order, so a test decides
// where the bytes of a stream are cut. A reply may stall after some chunks until the test (or the
// double's end) releases it. The builders below make OpenAI-style and Anthropic-style event
// streams and JSON documents.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "lib/json.h"
#include "support/remote_double.h"

namespace brenlo::testing {

struct LlmDoubleReply {
  int status = 200;
  std::string content_type = "text/event-stream";
  std::vector<std::string> chunks;  // the body, each written as it stands
  bool chunked = true;              // false: one body with a Content-Length
  // Set: after this many chunks the reply waits until release_stalls() or the double's end.
  std::optional<std::size_t> stall_after_chunks;
};

struct LlmUsageCounts {
  std::uint64_t prompt_tokens = 0;
  std::uint64_t completion_tokens = 0;
};

// The text cut before each of the given byte offsets (ascending, inside the text).
inline std::vector<std::string> split_at(const std::string& text, const std::vector<std::size_t>& offsets) {
  std::vector<std::string> chunks;
  std::size_t start = 0;
  for (std::size_t offset : offsets) {
    chunks.push_back(text.substr(start, offset - start));
    start = offset;
  }
  chunks.push_back(text.substr(start));
  return chunks;
}

// Every "\n" made "\r\n".
inline std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

inline std::string sse_event(const Json& payload, const std::string& event_name = {}) {
  std::string event = event_name.empty() ? std::string() : "event: " + event_name + "\n";
  return event + "data: " + payload.dump() + "\n\n";
}

inline constexpr std::string_view kOpenAiStreamEnd = "data: [DONE]\n\n";

inline std::string openai_delta_event(const std::string& fragment) {
  return sse_event(Json{{"choices", Json::array({Json{{"index", 0}, {"delta", Json{{"content", fragment}}}}})}});
}

// One event per fragment, then (when given) a usage-only event with an empty choice list, then
// the "[DONE]" marker.
inline std::string openai_stream(const std::vector<std::string>& fragments, std::optional<LlmUsageCounts> usage = {}) {
  std::string stream;
  for (const std::string& fragment : fragments) stream += openai_delta_event(fragment);
  if (usage) {
    stream += sse_event(Json{
        {"choices", Json::array()},
        {"usage", Json{{"prompt_tokens", usage->prompt_tokens}, {"completion_tokens", usage->completion_tokens}}}});
  }
  return stream.append(kOpenAiStreamEnd);
}

// `fragment` `count` times, as openai_stream would give it, with the event serialised once: for
// answers of many megabytes, whose serialising in unoptimised test code took seconds.
inline std::string openai_repeated_stream(const std::string& fragment, std::size_t count) {
  const std::string event = openai_delta_event(fragment);
  std::string stream;
  stream.reserve(event.size() * count + kOpenAiStreamEnd.size());
  for (std::size_t i = 0; i < count; ++i) stream += event;
  return stream.append(kOpenAiStreamEnd);
}

// message_start (with the prompt count when given), one content_block_delta per fragment,
// message_delta (with the completion count when given) and message_stop, each with its event line.
inline std::string anthropic_stream(const std::vector<std::string>& fragments,
                                    std::optional<LlmUsageCounts> usage = {}) {
  Json start_message = Json{{"id", "msg_1"}, {"role", "assistant"}};
  if (usage) start_message["usage"] = Json{{"input_tokens", usage->prompt_tokens}, {"output_tokens", 1}};
  std::string stream = sse_event(Json{{"type", "message_start"}, {"message", start_message}}, "message_start");
  stream += sse_event(Json{{"type", "content_block_start"}, {"index", 0}}, "content_block_start");
  for (const std::string& fragment : fragments) {
    stream += sse_event(
        Json{
            {"type", "content_block_delta"}, {"index", 0}, {"delta", Json{{"type", "text_delta"}, {"text", fragment}}}},
        "content_block_delta");
  }
  stream += sse_event(Json{{"type", "content_block_stop"}, {"index", 0}}, "content_block_stop");
  Json delta = Json{{"type", "message_delta"}, {"delta", Json{{"stop_reason", "end_turn"}}}};
  if (usage) delta["usage"] = Json{{"output_tokens", usage->completion_tokens}};
  stream += sse_event(delta, "message_delta");
  return stream + sse_event(Json{{"type", "message_stop"}}, "message_stop");
}

inline std::string openai_json(const std::string& text, std::optional<LlmUsageCounts> usage = {}) {
  Json reply =
      Json{{"choices", Json::array({Json{{"index", 0}, {"message", Json{{"role", "assistant"}, {"content", text}}}}})}};
  if (usage) {
    reply["usage"] = Json{{"prompt_tokens", usage->prompt_tokens}, {"completion_tokens", usage->completion_tokens}};
  }
  return reply.dump();
}

inline std::string anthropic_json(const std::vector<std::string>& text_blocks,
                                  std::optional<LlmUsageCounts> usage = {}) {
  Json content = Json::array();
  for (const std::string& text : text_blocks) content.push_back(Json{{"type", "text"}, {"text", text}});
  Json reply = Json{{"type", "message"}, {"content", content}};
  if (usage) reply["usage"] = Json{{"input_tokens", usage->prompt_tokens}, {"output_tokens", usage->completion_tokens}};
  return reply.dump();
}

// A whole JSON reply (no chunking).
inline LlmDoubleReply json_reply(std::string body, int status = 200) {
  return LlmDoubleReply{
      .status = status, .content_type = "application/json", .chunks = {std::move(body)}, .chunked = false};
}

class LlmDouble {
 public:
  LlmDouble() {
    server_.Post("/.*",
                 [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("llm double: cannot listen on 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LlmDouble() {
    release_stalls();
    server_.stop();
    thread_.join();
  }
  LlmDouble(const LlmDouble&) = delete;
  LlmDouble& operator=(const LlmDouble&) = delete;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void set_reply(LlmDoubleReply reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }

  // Chooses each reply by the request it answers (the body tells the steps of an exchange
  // apart); set_reply's reply is then unused.
  void set_responder(std::function<LlmDoubleReply(const RecordedRequest&)> choose) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(choose);
  }

  // Lets every stalled reply go on.
  void release_stalls() {
    std::lock_guard lock(mutex_);
    released_ = true;
    release_.notify_all();
  }

  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  RecordedRequest last_request() const {
    std::lock_guard lock(mutex_);
    if (requests_.empty()) throw std::runtime_error("llm double: no request received");
    return requests_.back();
  }

 private:
  void answer(const httplib::Request& request, httplib::Response& response) {
    RecordedRequest record{.method = request.method, .path = request.path, .body = request.body};
    for (const auto& [name, value] : request.headers) {
      if (!name.starts_with("REMOTE_") && !name.starts_with("LOCAL_")) record.headers.emplace(name, value);
    }
    LlmDoubleReply reply;
    {
      std::lock_guard lock(mutex_);
      reply = responder_ ? responder_(record) : reply_;
      requests_.push_back(std::move(record));
    }
    response.status = reply.status;
    if (!reply.chunked) {
      std::string body;
      for (const std::string& chunk : reply.chunks) body += chunk;
      response.set_content(body, reply.content_type.c_str());
      return;
    }
    response.set_chunked_content_provider(reply.content_type, [this, reply](std::size_t, httplib::DataSink& sink) {
      for (std::size_t index = 0; index < reply.chunks.size(); ++index) {
        if (reply.stall_after_chunks == index) wait_for_release();
        // An empty chunk would read as the end of the body.
        if (reply.chunks[index].empty()) continue;
        if (!sink.write(reply.chunks[index].data(), reply.chunks[index].size())) return false;
      }
      if (reply.stall_after_chunks == reply.chunks.size()) wait_for_release();
      sink.done();
      return true;
    });
  }

  void wait_for_release() {
    std::unique_lock lock(mutex_);
    release_.wait(lock, [this] { return released_; });
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable release_;
  bool released_ = false;
  LlmDoubleReply reply_;
  std::function<LlmDoubleReply(const RecordedRequest&)> responder_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace brenlo::testing
