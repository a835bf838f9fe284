// What one chat turn sends to the model: the fixed system message, the session's recent messages
// and the question wrapped with the numbered wiki context that retrieval packed for it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/chat_sessions_json.h"
#include "llm/client/usage.h"

namespace brenlo {

// Tells the model to answer from the numbered pages only and to cite them as [n].
extern const std::string_view kChatSystemPrompt;

// How many of the session's stored messages go with a question.
inline constexpr std::size_t kChatHistoryWindow = 8;

// "知识库片段（编号用于引用）：\n\n<context>\n\n用户问题：<question>"; the question is passed trimmed.
std::string chat_user_message(std::string_view context, std::string_view question);

// The system message, the last kChatHistoryWindow messages of `history` (oldest first, roles and
// contents as stored), then the user message of the turn.
std::vector<LlmMessage> chat_turn_messages(std::span<const ChatMessage> history, std::string_view context,
                                           std::string_view question);

}  // namespace brenlo
