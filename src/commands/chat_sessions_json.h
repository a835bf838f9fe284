// The chat session record as its file and the chat commands carry it: one conversation with the
// knowledge base of one repository, its messages oldest first and the token counts of its turns.
//
// Reading is strict where a damaged file must not pass for a session: five texts are required,
// `messages` and the three counters may be absent (empty, 0), unknown keys are skipped, and a key
// named twice in one object, a negative or fractional counter or anything but white space after
// the value refuses the whole text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.h"

namespace brenlo {

struct ChatMessage {
  std::string role;     // "user" or "assistant" when written here; any text when read
  std::string content;  // exactly as asked (trimmed) or answered
};

struct ChatSession {
  std::string id;       // also the stem of the file name
  std::string repo_id;  // the repository the session belongs to
  std::string title;
  std::string created_at;  // now_utc_timestamp text
  std::string updated_at;  // changes with the conversation only
  std::vector<ChatMessage> messages;
  std::uint64_t prompt_tokens = 0;      // summed over the turns
  std::uint64_t completion_tokens = 0;  // summed over the turns
  std::uint64_t estimated_calls = 0;    // turns whose counts were estimated
};

// One message object: `role` and `content`, both required texts. Errors are the reader's message.
std::expected<ChatMessage, std::string> parse_chat_message(const Json& value);

// A whole session file's text. Errors are the reader's message ("missing field `title`",
// "invalid value: integer `-1`, expected u64", the parser's own text, ...).
std::expected<ChatSession, std::string> parse_chat_session(std::string_view text);

// The session as an object with its nine keys in stored order, each message `role` then `content`.
Json chat_session_to_json(const ChatSession& session);

// The file's text: two-space indented, an empty message list as [], no final line break.
std::string serialize_chat_session(const ChatSession& session);

}  // namespace brenlo
