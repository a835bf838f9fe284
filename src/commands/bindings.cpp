#include "commands/bindings.h"

#include "commands/chat.h"
#include "commands/directory.h"
#include "commands/drafts.h"
#include "commands/fs.h"
#include "lib/dispatch.h"

namespace brenlo {

void bind_all_commands() {
  bind_core_commands();
  bind_chat_commands();
  bind_fs_commands();
  bind_directory_commands();
  bind_drafts_commands();
}

}  // namespace brenlo
