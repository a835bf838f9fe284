// Programming a RemoteDouble over HTTP, for the standalone brenlo-remote-double that end-to-end
// tests run beside the real window. The routes live under /__double/, which the real service
// never uses:
//   POST /__double/replies   one reply {method, path, status, body, content_type, delay_ms} or a
//                            list of them (only method and path are required; the others default
//                            to 200, "", "application/json", 0). Answers {"programmed": <count>}.
//   GET  /__double/requests  the recorded requests, in arrival order (see recorded_request_json).
//   POST /__double/reset     forgets every reply and every request. Answers {}.
// Faulty input answers 400 with {"detail": "<what is wrong>"} and programs nothing.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.h"
#include "support/remote_double.h"

namespace brenlo::testing {

inline constexpr std::string_view kDoubleControlPrefix = "/__double/";
// A reply may wait at most this long, so that stopping the double never waits longer.
inline constexpr int kMaxDoubleDelayMs = 60000;

struct ProgrammedReply {
  std::string method;
  std::string path;
  DoubleReply reply;
};

namespace control_detail {

inline constexpr std::array<std::string_view, 5> kMethods = {"GET", "POST", "PUT", "PATCH", "DELETE"};
inline constexpr std::array<std::string_view, 6> kMembers = {"method", "path", "status", "body", "content_type",
                                                             "delay_ms"};

template <typename Item, std::size_t N>
bool contains(const std::array<Item, N>& items, std::string_view value) {
  for (const Item& item : items) {
    if (item == value) return true;
  }
  return false;
}

// The integer of `value` when it is one within [low, high].
inline std::optional<int> integer_within(const Json& value, int low, int high) {
  if (!value.is_number_integer()) return std::nullopt;
  const auto number = value.get<std::int64_t>();
  if (number < low || number > high) return std::nullopt;
  return static_cast<int>(number);
}

inline std::expected<ProgrammedReply, std::string> read_reply(const Json& item) {
  if (!item.is_object()) return std::unexpected("not an object");
  for (const auto& [key, value] : item.items()) {
    if (!contains(kMembers, key)) {
      return std::unexpected("unknown member \"" + key +
                             "\" (known: method, path, status, body, content_type, delay_ms)");
    }
  }
  ProgrammedReply out;
  const Json method = item.value("method", Json());
  if (!method.is_string() || !contains(kMethods, method.get<std::string>())) {
    return std::unexpected("method must be one of GET, POST, PUT, PATCH, DELETE");
  }
  out.method = method.get<std::string>();
  const Json path = item.value("path", Json());
  if (!path.is_string() || !path.get<std::string>().starts_with('/')) {
    return std::unexpected("path must be a text that starts with /");
  }
  out.path = path.get<std::string>();
  if (out.path.find('?') != std::string::npos) {
    return std::unexpected("path must hold no query: replies are chosen by method and path alone");
  }
  if (out.path.starts_with(kDoubleControlPrefix)) {
    return std::unexpected("path must not lie under " + std::string(kDoubleControlPrefix) + ", the control routes");
  }
  if (item.contains("status")) {
    const auto status = integer_within(item.at("status"), 100, 599);
    if (!status) return std::unexpected("status must be an integer from 100 to 599");
    out.reply.status = *status;
  }
  for (const auto& [key, target] : {std::pair<std::string, std::string*>{"body", &out.reply.body},
                                     std::pair<std::string, std::string*>{"content_type", &out.reply.content_type}}) {
    if (!item.contains(key)) continue;
    if (!item.at(key).is_string()) return std::unexpected(key + " must be a text");
    *target = item.at(key).get<std::string>();
  }
  if (item.contains("delay_ms")) {
    const auto delay = integer_within(item.at("delay_ms"), 0, kMaxDoubleDelayMs);
    if (!delay) return std::unexpected("delay_ms must be an integer from 0 to " + std::to_string(kMaxDoubleDelayMs));
    out.reply.delay = std::chrono::milliseconds(*delay);
  }
  return out;
}

inline Json string_pairs(const auto& pairs) {
  Json out = Json::array();
  for (const auto& [key, value] : pairs) out.push_back(Json::array({key, value}));
  return out;
}

inline void answer_json(httplib::Response& response, int status, const Json& body) {
  response.status = status;
  response.set_content(dump_compact(body), "application/json");
}

}  // namespace control_detail

// Reads one reply object or a list of them; on a fault, the message naming the reply at fault.
inline std::expected<std::vector<ProgrammedReply>, std::string> parse_double_replies(std::string_view text) {
  std::string error;
  const auto parsed = parse_json(text, &error);
  if (!parsed) return std::unexpected("the replies are not JSON: " + error);
  const bool list = parsed->is_array();
  if (!list && !parsed->is_object()) return std::unexpected("expected a reply object or a list of them");
  const Json items = list ? *parsed : Json::array({*parsed});
  std::vector<ProgrammedReply> replies;
  for (std::size_t index = 0; index < items.size(); ++index) {
    auto reply = control_detail::read_reply(items[index]);
    if (!reply) return std::unexpected(list ? "reply " + std::to_string(index + 1) + ": " + reply.error() : reply.error());
    replies.push_back(std::move(*reply));
  }
  return replies;
}

inline void program_replies(RemoteDouble& service, const std::vector<ProgrammedReply>& replies) {
  for (const ProgrammedReply& programmed : replies) service.reply(programmed.method, programmed.path, programmed.reply);
}

// {method, path, query: [[key, value]...], raw_query, headers: [[name, value]...], body,
//  parts: [{name, filename, content_type, content}...]}. Bytes that are not UTF-8 become U+FFFD.
inline Json recorded_request_json(const RecordedRequest& request) {
  Json parts = Json::array();
  for (const RecordedPart& part : request.parts) {
    parts.push_back({{"name", part.name}, {"filename", part.filename}, {"content_type", part.content_type},
                     {"content", part.content}});
  }
  return {{"method", request.method},
          {"path", request.path},
          {"query", control_detail::string_pairs(request.query)},
          {"raw_query", request.raw_query},
          {"headers", control_detail::string_pairs(request.headers)},
          {"body", request.body},
          {"parts", std::move(parts)}};
}

// Serves the /__double/ routes of `service` on `service` itself.
inline void attach_double_control(RemoteDouble& service) {
  using control_detail::answer_json;
  const std::string prefix(kDoubleControlPrefix);
  service.set_control(prefix, [&service, prefix](const httplib::Request& request, httplib::Response& response) {
    const std::string route = request.path.substr(prefix.size());
    const std::string expected_method = route == "requests" ? "GET" : "POST";
    if (route != "replies" && route != "requests" && route != "reset") {
      return answer_json(response, 404, {{"detail", "no control route " + request.path +
                                                        "; there are POST " + prefix + "replies, GET " + prefix +
                                                        "requests and POST " + prefix + "reset"}});
    }
    if (request.method != expected_method) {
      return answer_json(response, 405, {{"detail", request.path + " answers " + expected_method + " only"}});
    }
    if (route == "reset") {
      service.reset();
      return answer_json(response, 200, Json::object());
    }
    if (route == "requests") {
      Json out = Json::array();
      for (const RecordedRequest& recorded : service.requests()) out.push_back(recorded_request_json(recorded));
      return answer_json(response, 200, out);
    }
    const auto replies = parse_double_replies(request.body);
    if (!replies) return answer_json(response, 400, {{"detail", replies.error()}});
    program_replies(service, *replies);
    answer_json(response, 200, {{"programmed", replies->size()}});
  });
}

}  // namespace brenlo::testing
