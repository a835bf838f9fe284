// The texts that travel between a page's bridge script and the shell. A page posts one JSON text
// per call: {"key": <the process's IPC key>, "cmd": <name>, "args": {...}}, and for a command whose
// reply may run to megabytes optionally "memoryReply": <request number>. The reply is the text
// {"ok": true, "value": <result>} or {"ok": false, "value": <error text>}; with "memoryReply" a
// result goes to the page as a memory file for that request instead (reply_in_memory.h) and the
// value is {"length": <bytes>}. Events and channel
// messages reach the page as short scripts that call its window.__BRENLO_DELIVER__.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/json.h"

namespace brenlo::shell {

struct PageMessage {
  std::string key;
  std::string command;
  Json args;  // always an object
  std::optional<std::uint64_t> memory_reply;  // the page's request number for a reply in shared memory
};

// Errors are texts for the page.
std::expected<PageMessage, std::string> read_page_message(std::string_view text);

// `value_json` is JSON text: the result, or the error as a JSON string.
std::string reply_envelope(bool ok, std::string_view value_json);
std::string error_envelope(std::string_view error_text);

// The id of a channel argument ("__CHANNEL__:<id>"), or nullopt when the value is not one.
std::optional<std::uint64_t> channel_reference_id(const Json& value);

std::string channel_delivery_script(std::uint64_t channel, std::uint64_t index, const Json& message);
std::string event_delivery_script(std::span<const std::uint64_t> handlers, const Json& payload);

}  // namespace brenlo::shell
