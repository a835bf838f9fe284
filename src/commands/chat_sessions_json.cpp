/*
 * Turns the stored text of a chat session into a ChatSession and back. Reading parses the whole
 * text, then takes the fields one by one through JsonFields, handing the message list down to
 * parse_chat_message; an error at either level comes back as text, and no partly filled session is
 * returned. Writing builds the JSON object first and then prints it. Both directions spell out the
 * key names, so a renamed key has to change in both.
 */
#include "commands/chat_sessions_json.h"

#include <utility>

#include "config/json_fields.h"

namespace brenlo {
namespace {

JsonRead<std::vector<ChatMessage>> read_messages(const Json& value) {
  if (!value.is_array()) return std::unexpected(invalid_json_type(value, "a sequence"));
  std::vector<ChatMessage> messages;
  messages.reserve(value.size());
  for (const Json& item : value) {
    auto message = parse_chat_message(item);
    // One bad message refuses the whole list, and with it the session.
    if (!message) return std::unexpected(std::move(message.error()));
    messages.push_back(std::move(*message));
  }
  return messages;
}

// The parsed text, or the reader's message. A repeated key is refused too: the library alone
// would keep the last value, and a file written that way is not one this program wrote.
std::expected<Json, std::string> parse_strictly(std::string_view text) {
  if (auto value = parse_json_refusing_repeated_keys(text)) return std::move(*value);
  // The refusing parser gives no reason, so the text goes through the plain one as well: if that
  // fails, its message is used; if it succeeds, the refusal is put down to a repeated key.
  std::string error;
  if (parse_json(text, &error)) error = "an object names the same key twice";
  return std::unexpected(std::move(error));
}

}  // namespace

std::expected<ChatMessage, std::string> parse_chat_message(const Json& value) {
  ChatMessage message;
  JsonFields fields(value, "struct ChatMessage");
  fields.required("role", read_json_string, message.role);
  fields.required("content", read_json_string, message.content);
  if (fields.error()) return std::unexpected(*fields.error());
  return message;
}

std::expected<ChatSession, std::string> parse_chat_session(std::string_view text) {
  const auto value = parse_strictly(text);
  if (!value) return std::unexpected(value.error());
  ChatSession session;
  JsonFields fields(*value, "struct ChatSession");
  fields.required("id", read_json_string, session.id);
  fields.required("repo_id", read_json_string, session.repo_id);
  fields.required("title", read_json_string, session.title);
  fields.required("created_at", read_json_string, session.created_at);
  fields.required("updated_at", read_json_string, session.updated_at);
  fields.optional("messages", read_messages, session.messages);
  fields.optional("prompt_tokens", read_json_u64, session.prompt_tokens);
  fields.optional("completion_tokens", read_json_u64, session.completion_tokens);
  fields.optional("estimated_calls", read_json_u64, session.estimated_calls);
  // Looked at once, after the last read: a field read below this line would have its error lost.
  if (fields.error()) return std::unexpected(*fields.error());
  return session;
}

Json chat_session_to_json(const ChatSession& session) {
  // Starts as an array so that a session without messages gives [] and not null, which
  // read_messages does not accept.
  Json messages = Json::array();
  for (const ChatMessage& message : session.messages) {
    messages.push_back(Json{{"role", message.role}, {"content", message.content}});
  }
  return Json{
      {"id", session.id},
      {"repo_id", session.repo_id},
      {"title", session.title},
      {"created_at", session.created_at},
      {"updated_at", session.updated_at},
      {"messages", std::move(messages)},
      {"prompt_tokens", session.prompt_tokens},
      {"completion_tokens", session.completion_tokens},
      {"estimated_calls", session.estimated_calls},
  };
}

std::string serialize_chat_session(const ChatSession& session) {
  return dump_pretty(chat_session_to_json(session));
}

}  // namespace brenlo
