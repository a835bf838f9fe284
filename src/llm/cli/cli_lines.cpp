/*
 * Turns single lines of client output into an error message, token counts or answer text, choosing
 * by the line's "type" member. The three public readers parse the line afresh and do not depend on
 * one another, so a caller may try them in whichever order suits it. The error and usage readers
 * keep no state. The text reader decides what is new from CliTextState, so one state must follow
 * one exchange, with its lines passed in the order they arrived.
 */
#include "llm/cli/cli_lines.h"

#include "lib/json.h"
#include "lib/text.h"

namespace brenlo {
namespace {

// Valid JSON of another kind, such as an array or a number, is refused too, so callers can look
// members up at once.
std::optional<Json> parse_object_line(std::string_view line) {
  std::optional<Json> value = parse_json(trim_unicode(line));
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

// The member's value when the object has it as a string.
std::optional<std::string> string_member(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// An absent or non-string "type" gives an empty optional, which never equals the filled one, so
// such a value matches no type. A non-object is accepted and simply does not match.
bool has_type(const Json& object, std::string_view type) {
  return string_member(object, "type") == std::optional<std::string>(type);
}

// Counts the JSON boolean true and nothing else: an absent flag, 1 or "true" reads as no error.
bool is_error_flagged(const Json& object) {
  const auto found = object.find("is_error");
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

// A zero is a real count and is returned. Nothing comes back for an absent, negative, fractional
// or quoted number, which lets the caller try another name.
std::optional<std::uint64_t> count_member(const Json& usage, const char* key) {
  const auto found = usage.find(key);
  if (found == usage.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint64_t>();
}

// Descends from "event" to "delta" to "text", checking the type at both inner levels, so other
// kinds of stream event give nothing.
std::optional<std::string> delta_text(const Json& object) {
  const auto event = object.find("event");
  if (event == object.end() || !has_type(*event, "content_block_delta")) return std::nullopt;
  const auto delta = event->find("delta");
  if (delta == event->end() || !has_type(*delta, "text_delta")) return std::nullopt;
  std::optional<std::string> text = string_member(*delta, "text");
  // An empty delta counts as none, so cli_line_text does not set streamed_delta for it and whole
  // messages stay in use.
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// Joins the text blocks in order with no separator and skips other blocks: "Hel" and "lo" around a
// block of another type give "Hello".
std::string assistant_text(const Json& object) {
  std::string text;
  const auto message = object.find("message");
  if (message == object.end() || !message->is_object()) return text;
  const auto content = message->find("content");
  if (content == message->end() || !content->is_array()) return text;
  for (const Json& block : *content) {
    if (!has_type(block, "text")) continue;
    if (std::optional<std::string> part = string_member(block, "text")) text += *part;
  }
  return text;
}

}  // namespace

std::optional<std::string> cli_line_error(std::string_view line) {
  const std::optional<Json> object = parse_object_line(line);
  if (!object) return std::nullopt;
  // A "result" line also reports success, so it needs the flag as well; an "error" line needs
  // none.
  const bool failed_result = has_type(*object, "result") && is_error_flagged(*object);
  if (!failed_result && !has_type(*object, "error")) return std::nullopt;
  for (const char* key : {"result", "error", "message"}) {
    const std::optional<std::string> text = string_member(*object, key);
    if (!text) continue;
    const std::string_view trimmed = trim_unicode(*text);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return "Claude Code CLI 返回了未说明原因的错误";
}

std::optional<ReportedUsage> cli_line_usage(std::string_view line) {
  const std::optional<Json> object = parse_object_line(line);
  // Flagged results are refused here and are the ones cli_line_error takes, so no line gives both
  // counts and an error.
  if (!object || !has_type(*object, "result") || is_error_flagged(*object)) return std::nullopt;
  const auto usage = object->find("usage");
  if (usage == object->end() || !usage->is_object()) return std::nullopt;
  std::optional<std::uint64_t> prompt = count_member(*usage, "input_tokens");
  // Each count falls back by itself, so input_tokens may be paired with completion_tokens.
  if (!prompt) prompt = count_member(*usage, "prompt_tokens");
  std::optional<std::uint64_t> completion = count_member(*usage, "output_tokens");
  if (!completion) completion = count_member(*usage, "completion_tokens");
  if (!prompt || !completion) return std::nullopt;
  return ReportedUsage{.prompt_tokens = *prompt, .completion_tokens = *completion};
}

std::optional<std::string> cli_line_text(std::string_view line, CliTextState& state) {
  const std::optional<Json> object = parse_object_line(line);
  if (!object) return std::nullopt;
  if (has_type(*object, "stream_event")) {
    std::optional<std::string> text = delta_text(*object);
    if (text) state.streamed_delta = true;
    return text;
  }
  // From the first delta on, whole messages would repeat text already returned.
  if (!has_type(*object, "assistant") || state.streamed_delta) return std::nullopt;
  std::string full = assistant_text(*object);
  if (full.empty()) return std::nullopt;
  std::optional<std::string> fragment;
  // With "Hel" handed out, "Hello" gives "lo", a second "Hel" gives nothing and "Bye" gives all of
  // "Bye". At the start handed_out is empty, which every text starts with, so the first message
  // comes out whole.
  if (full.starts_with(state.handed_out)) {
    if (full.size() > state.handed_out.size()) fragment = full.substr(state.handed_out.size());
  } else {
    fragment = full;
  }
  // Stored even when there is no fragment, and last, because the move empties the text the
  // fragment is taken from.
  state.handed_out = std::move(full);
  return fragment;
}

}  // namespace brenlo
