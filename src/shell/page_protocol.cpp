/*
 * Reads the JSON text a page posts into a PageMessage and builds the texts that go back: reply
 * envelopes and delivery scripts. Reading stops at the first rule broken and returns a text for
 * the page. The builders join strings and insert JSON as it is, so whatever they embed must
 * already be serialized.
 */
#include "shell/page_protocol.h"

#include <charconv>

namespace brenlo::shell {

std::expected<PageMessage, std::string> read_page_message(std::string_view text) {
  std::string parse_error;
  const auto json = parse_json(text, &parse_error);
  if (!json || !json->is_object()) return std::unexpected("invalid IPC message: " + parse_error);
  const auto key = json->find("key");
  const auto command = json->find("cmd");
  if (key == json->end() || !key->is_string() || command == json->end() || !command->is_string()) {
    return std::unexpected(std::string("invalid IPC message: missing key or cmd"));
  }
  PageMessage message{key->get<std::string>(), command->get<std::string>(), Json::object()};
  // Missing or null args leave the empty object set above, so later code can rely on an object.
  if (const auto args = json->find("args"); args != json->end() && !args->is_null()) {
    if (!args->is_object()) return std::unexpected(std::string("invalid IPC message: args must be an object"));
    message.args = *args;
  }
  if (const auto request = json->find("memoryReply"); request != json->end()) {
    // Negative and fractional numbers are refused, and so is null, unlike for args.
    if (!request->is_number_unsigned()) return std::unexpected(std::string("invalid IPC message: memoryReply must be a request number"));
    message.memory_reply = request->get<std::uint64_t>();
  }
  return message;
}

std::string reply_envelope(bool ok, std::string_view value_json) {
  return std::string(ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":") + std::string(value_json) + "}";
}

std::string error_envelope(std::string_view error_text) {
  // Dumping the text as a JSON string adds the quotes and escapes that reply_envelope does not.
  return reply_envelope(false, dump_compact(Json(std::string(error_text))));
}

std::optional<std::uint64_t> channel_reference_id(const Json& value) {
  static constexpr std::string_view kPrefix = "__CHANNEL__:";
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  if (!text.starts_with(kPrefix) || text.size() == kPrefix.size()) return std::nullopt;
  std::uint64_t id = 0;
  const char* first = text.data() + kPrefix.size();
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, id);
  // Both tests are needed: "__CHANNEL__:12x" parses 12 but stops before the end, and a number
  // beyond 64 bits sets the error.
  if (error != std::errc() || end != last) return std::nullopt;
  return id;
}

std::string channel_delivery_script(std::uint64_t channel, std::uint64_t index, const Json& message) {
  // The && guard makes the script do nothing on a page that has not defined the receiver. Channel
  // 7, index 0 and message {"a":1} end in .channel(7,0,{"a":1}).
  return "window.__BRENLO_DELIVER__&&window.__BRENLO_DELIVER__.channel(" + std::to_string(channel) + "," +
         std::to_string(index) + "," + dump_compact(message) + ")";
}

std::string event_delivery_script(std::span<const std::uint64_t> handlers, const Json& payload) {
  std::string ids;
  for (std::uint64_t handler : handlers) {
    if (!ids.empty()) ids += ',';
    ids += std::to_string(handler);
  }
  return "window.__BRENLO_DELIVER__&&window.__BRENLO_DELIVER__.event([" + ids + "]," + dump_compact(payload) + ")";
}

}  // namespace brenlo::shell
