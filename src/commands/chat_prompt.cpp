/*
 * Assembles the messages of one chat turn in the order system, recent history, new question. The
 * wiki context goes only into the last user message, next to the question it was retrieved for.
 */
#include "commands/chat_prompt.h"

#include <algorithm>

namespace brenlo {

const std::string_view kChatSystemPrompt =
    "你是基于本地知识库回答问题的助手。系统消息下方会给出若干条带 [n] 编号的 wiki 片段。回答必须：1) "
    "只依据这些片段，不足时明确说明「知识库中没有相关内容」；2) 在对应句子末尾用 [n] 标注引用编号；3) "
    "使用与用户提问相同的语言；4) 不要输出片段之外的推测。";

std::string chat_user_message(std::string_view context, std::string_view question) {
  std::string message = "知识库片段（编号用于引用）：\n\n";
  message += context;
  message += "\n\n用户问题：";
  message += question;
  return message;
}

std::vector<LlmMessage> chat_turn_messages(std::span<const ChatMessage> history, std::string_view context,
                                           std::string_view question) {
  std::vector<LlmMessage> messages;
  messages.push_back({"system", std::string(kChatSystemPrompt)});
  // The min is needed because last() must not be asked for more than the span holds: 3 stored
  // messages give all 3, 20 give the 13th to the 20th.
  for (const ChatMessage& message : history.last(std::min(history.size(), kChatHistoryWindow))) {
    messages.push_back({message.role, message.content});
  }
  messages.push_back({"user", chat_user_message(context, question)});
  return messages;
}

}  // namespace brenlo
