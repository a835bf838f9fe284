/*
 * Runs one chat turn from question to saved session. prepare_turn loads the session and builds the
 * model's messages, stream_answer posts deltas while the text arrives, and finish_turn decides
 * what is stored and which closing events follow. The cancel flag is registered only after the
 * preparation has succeeded and is shared by the stream and finish_turn. The session is changed in
 * memory first and written once at the end, so a failed transport leaves the file as it was.
 */
#include "commands/chat_send.h"

#include <atomic>

#include "ai_state/ai_state.h"
#include "ai_state/app_context.h"
#include "commands/chat_answer.h"
#include "commands/chat_events.h"
#include "commands/chat_prompt.h"
#include "commands/chat_session_store.h"
#include "config/app_config.h"
#include "knowledge/retriever/retrieve.h"
#include "knowledge/store/knowledge_layout.h"
#include "lib/runtime.h"
#include "lib/text.h"
#include "lib/timestamp.h"

namespace brenlo {
namespace {

// A turn after its preparation: the session with the question appended, what goes to the model
// and the pages it may cite.
struct PreparedTurn {
  ChatSession session;
  std::vector<LlmMessage> messages;
  WikiContext context;
  LlmConfig llm;
  std::filesystem::path root;
};

Result<PreparedTurn> prepare_turn(const std::string& session_id, const std::string& question) {
  const AppConfig config = ensure_repository_list();
  auto layout = resolve_knowledge_layout(config);
  if (!layout) return fail(std::move(layout.error()));
  auto session = load_chat_session(session_id);
  if (!session) return fail(std::move(session.error()));
  PreparedTurn turn{.session = std::move(*session), .llm = config.llm, .root = layout->root};
  turn.context = retrieve_wiki_context(*layout, question, config.llm.context_size);
  // Must run before the question joins the session: the history is taken from the stored messages,
  // and the question would otherwise go to the model twice, once bare and once with its context.
  turn.messages = chat_turn_messages(turn.session.messages, turn.context.text, question);
  turn.session.messages.push_back({"user", question});
  // Only an empty or default title is replaced, so a title given by the user stays.
  if (turn.session.title.empty() || turn.session.title == kNewChatTitle) {
    turn.session.title = session_title_from_question(question);
  }
  return turn;
}

struct StreamedAnswer {
  Result<ChatAnswer> text;
  bool receiver_gone = false;  // a delta could not be posted: the answer stopped short
};

// Two outcomes are kept apart here: a transport error sits in the text result, while a lost
// receiver still yields the text taken up to then and only sets receiver_gone.
StreamedAnswer stream_answer(LlmClient& client, const PreparedTurn& turn, const CancelFlag& cancel,
                             const Channel& channel, std::size_t limit) {
  StreamedAnswer answer{.text = ChatAnswer()};
  answer.text = stream_chat_answer(
      client, turn.messages, [&cancel] { return cancel->load(); },
      [&](std::string_view fragment) {
        if (send_chat_event(channel, chat_delta_event(fragment))) return true;
        answer.receiver_gone = true;
        return false;
      },
      limit);
  return answer;
}

AppError answer_over_limit_error(std::size_t limit) {
  return internal_error("读取模型流失败：回答超过 " + std::to_string(limit) + " 字节上限，已保存收到的部分");
}

void add_turn_usage(ChatSession& session, const CallUsage& usage) {
  session.prompt_tokens += usage.prompt_tokens;
  session.completion_tokens += usage.completion_tokens;
  if (usage.estimated) ++session.estimated_calls;
  session.updated_at = now_utc_timestamp();
}

// Stores what the turn's outcome keeps and answers the closing events to post; an error only when
// an answered turn cannot be saved.
Result<std::vector<Json>> finish_turn(PreparedTurn& turn, LlmClient& client, const CancelFlag& cancel,
                                      StreamedAnswer& answer, const std::string& session_id, std::size_t limit) {
  // Comes before any change to the session's counters or messages, and without a save, so the
  // question appended in memory is simply dropped.
  if (!answer.text) return std::vector<Json>{chat_error_event(render_app_error(answer.text.error()))};
  ChatSession& session = turn.session;
  // Taken ahead of the cancel test because a cancelled turn adds its counts too.
  const CallUsage usage = take_call_usage(client);
  // Cancelling wins over the size limit and over a lost receiver: whatever text arrived is not
  // stored. A flag set after this test no longer changes the outcome.
  if (cancel->load()) {
    // Removes the question that prepare_turn appended as the last message.
    session.messages.pop_back();
    add_turn_usage(session, usage);
    (void)save_chat_session(session);  // the earlier messages are on disk already
    return std::vector<Json>{chat_cancelled_event(session_id)};
  }
  const bool over_limit = answer.text->over_limit;
  std::string text = std::move(answer.text->text);
  // At most one note is added; when both conditions hold, the size limit is the one reported.
  if (over_limit) text += kOverLimitAnswerNote;
  else if (answer.receiver_gone) text += kCutShortAnswerNote;
  session.messages.push_back({"assistant", std::move(text)});
  add_turn_usage(session, usage);
  if (auto saved = save_chat_session(session); !saved) return fail(std::move(saved.error()));
  if (over_limit) return std::vector<Json>{chat_error_event(render_app_error(answer_over_limit_error(limit)))};
  return std::vector<Json>{chat_citations_event(turn.context.citations), chat_done_event(session_id, usage)};
}

}  // namespace

Result<Json> chat_send(CommandCall& call) {
  const std::string question(trim_unicode(call.args.text("text")));
  if (question.empty()) return fail(invalid_argument("问题不能为空"));
  const std::string& session_id = call.args.text("session_id");
  const Channel& channel = call.args.channel("channel");
  auto turn = prepare_turn(session_id, question);
  if (!turn) return fail(std::move(turn.error()));

  AiState& state = call.app.ai_state;
  // From here to remove_chat_run there must be no return, or the session would keep the flag of a
  // finished turn. That is why the errors of finish_turn are looked at only after the removal.
  const CancelFlag cancel = register_chat_run(state, session_id);
  LlmClient client{.config = turn->llm, .working_dir = turn->root};
  const std::size_t limit = state.chat_answer_limit.value_or(kMaxChatAnswerBytes);
  // The lambda refers to locals of this function, which stay alive because the call hands back the
  // finished answer.
  StreamedAnswer answer = run_blocking([&] { return stream_answer(client, *turn, cancel, channel, limit); });
  const auto closing = finish_turn(*turn, client, cancel, answer, session_id, limit);
  remove_chat_run(state, session_id);
  if (!closing) return fail(closing.error());
  // Posted after the save and the removal, so a page that reacts to the closing event finds the
  // turn already over. A failed post is ignored, since the session is stored by then.
  for (const Json& event : *closing) send_chat_event(channel, event);
  return Json(nullptr);
}

}  // namespace brenlo
