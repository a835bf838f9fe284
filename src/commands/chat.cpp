#include "commands/chat.h"

#include "ai_state/ai_state.h"
#include "lib/dispatch.h"

namespace brenlo {

void bind_chat_commands() {
  // Asks the running answer of a session to stop; false when the session streams nothing. The
  // flag stays registered until the stream that owns it ends.
  bind_command("chat_cancel", [](CommandCall& call) -> Result<Json> {
    return Json(cancel_chat(call.app.ai_state, call.args.text("session_id")));
  });
}

}  // namespace brenlo
