/*
 * Calls the binder of each command group in turn, so that one call at start-up fills the command
 * table.
 */
#include "commands/bindings.h"

#include "commands/analysis.h"
#include "commands/annotations.h"
#include "commands/chat.h"
#include "commands/data_source.h"
#include "commands/directory.h"
#include "commands/drafts.h"
#include "commands/fs.h"
#include "commands/knowledge.h"
#include "commands/llm.h"
#include "commands/locale.h"
#include "commands/path_dialog.h"
#include "commands/remote.h"
#include "commands/repository.h"
#include "commands/search.h"
#include "commands/shared_list.h"
#include "commands/shared_transfer.h"
#include "commands/unsaved_notes.h"
#include "commands/update.h"
#include "convert/commands.h"
#include "lib/dispatch.h"

namespace brenlo {

// A new group of commands takes two edits here: the include of its header and the call of its
// binder. Without the call the program still builds, but the group's bind_command lines are not
// run.
void bind_all_commands() {
  bind_core_commands();
  bind_analysis_commands();
  bind_locale_commands();
  bind_data_source_commands();
  bind_repository_commands();
  bind_chat_commands();
  bind_llm_commands();
  bind_knowledge_commands();
  bind_fs_commands();
  bind_directory_commands();
  bind_search_commands();
  bind_drafts_commands();
  bind_unsaved_note_commands();
  bind_remote_commands();
  bind_shared_list_commands();
  bind_shared_transfer_commands();
  bind_annotation_commands();
  bind_convert_commands();
  bind_update_commands();
  bind_path_dialog_commands();
}

}  // namespace brenlo
