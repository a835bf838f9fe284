// The shell's process-wide state. Used on the GTK main thread only.
#pragma once

#include "ai_state/app_context.h"
#include "shell/app_context_record.h"
#include "shell/event_registry.h"

namespace brenlo::shell {

struct ShellState {
  AppContext* app = nullptr;                  // set when the shell starts
  const ShellAppContext* context = nullptr;  // set when the shell starts; lives until the process ends
  EventRegistry events;
};

ShellState& shell_state();

}  // namespace brenlo::shell
