// chat_send {session_id, text, channel}: answers one question of a chat session from the wiki
// pages of the active local repository, streaming the answer over the channel.
//
// Before the model is asked, a failure is the command's error and nothing is posted or stored:
// an empty question (invalid argument "问题不能为空"), the knowledge layout's refusals, the
// session's load errors. Then the turn registers its cancel flag (chat_cancel sets it), streams
// delta events, and ends in one of four ways, the command answering null unless noted:
//   - the transport failed: an error event; the session file is left untouched;
//   - the answer reached its limit (AiState::chat_answer_limit, else kMaxChatAnswerBytes): the
//     question and the answer received so far are saved with kOverLimitAnswerNote after it, then
//     an error event ("读取模型流失败：回答超过 <limit> 字节上限，已保存收到的部分");
//   - cancelled: the session is saved with its earlier messages (the question dropped), its
//     counters and updated_at moved on and a first question's title kept; a cancelled event;
//   - answered: the question and the answer are appended and the session saved, then a citations
//     event and a done event. When the save fails, that error is the command's answer and no
//     further event is posted. An answer cut short because the channel's receiver went away is
//     saved with kCutShortAnswerNote after it, never as a whole answer.
// The turn's counts go into the session's counters; a real exchange also into the token totals.
#pragma once

#include <string_view>

#include "lib/dispatch.h"

namespace brenlo {

// Follows the text of an answer whose stream ended because nobody was listening any more.
inline constexpr std::string_view kCutShortAnswerNote = "\n\n（回答未完成：连接中断，以上内容不完整）";

// Follows the text of an answer that was stopped at the size limit.
inline constexpr std::string_view kOverLimitAnswerNote = "\n\n（回答超过长度上限，已截断，以上内容不完整）";

Result<Json> chat_send(CommandCall& call);

}  // namespace brenlo
