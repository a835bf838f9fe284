// What a command can reach beyond its arguments: the managed state and, when the program runs
// with windows, the desktop shell. One instance per process, created before the first request.
#pragma once

#include "ai_state/ai_state.h"
#include "lib/shell_services.h"

namespace brenlo {

struct AppContext {
  AiState ai_state;
  ShellServices* shell = nullptr;  // absent when the back end runs without windows (brenlo-ipc)
};

}  // namespace brenlo
