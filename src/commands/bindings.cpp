#include "commands/bindings.h"

#include "commands/chat.h"
#include "lib/dispatch.h"

namespace brenlo {

void bind_all_commands() {
  bind_core_commands();
  bind_chat_commands();
}

}  // namespace brenlo
