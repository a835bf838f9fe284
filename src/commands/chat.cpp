#include "commands/chat.h"

#include "ai_state/ai_state.h"
#include "ai_state/app_context.h"
#include "commands/chat_send.h"
#include "commands/chat_session_store.h"
#include "lib/dispatch.h"
#include "lib/timestamp.h"

namespace brenlo {
namespace {

// A new, empty session of the active repository, saved before it is answered. The title is taken
// as given (an empty one stays empty); without one the session is "新对话" until its first question.
Result<Json> new_session(CommandCall& call) {
  auto repository_id = active_repository_id();
  if (!repository_id) return fail(repository_id.error());
  const std::string now = now_utc_timestamp();
  ChatSession session{
      .id = new_chat_session_id(),
      .repo_id = std::move(*repository_id),
      .title = call.args.opt_text("title").value_or(std::string(kNewChatTitle)),
      .created_at = now,
      .updated_at = now,
  };
  if (auto saved = save_chat_session(session); !saved) return fail(saved.error());
  return chat_session_to_json(session);
}

Result<Json> list_sessions(CommandCall&) {
  const auto sessions = list_chat_sessions();
  if (!sessions) return fail(sessions.error());
  Json list = Json::array();
  for (const ChatSession& session : *sessions) list.push_back(chat_session_to_json(session));
  return list;
}

}  // namespace

void bind_chat_commands() {
  bind_command("chat_new_session", new_session);
  bind_command("chat_list_sessions", list_sessions);
  bind_command("chat_get_session", [](CommandCall& call) -> Result<Json> {
    const auto session = load_chat_session(call.args.text("session_id"));
    if (!session) return fail(session.error());
    return chat_session_to_json(*session);
  });
  bind_command("chat_delete_session", [](CommandCall& call) -> Result<Json> {
    if (auto deleted = delete_chat_session(call.args.text("session_id")); !deleted) return fail(deleted.error());
    return Json(nullptr);
  });

  bind_command("chat_send", chat_send);
  // Asks the running answer of a session to stop; false when the session streams nothing. The
  // flag stays registered until the stream that owns it ends.
  bind_command("chat_cancel", [](CommandCall& call) -> Result<Json> {
    return Json(cancel_chat(call.app.ai_state, call.args.text("session_id")));
  });
}

}  // namespace brenlo
