// brenlo-desktop: the program with its windows.
#include <cstdio>

#include "commands/bindings.h"

int main() {
  brenlo::bind_all_commands();
  std::fputs("brenlo-desktop: the window layer is not part of this build yet; use brenlo-ipc\n", stderr);
  return 1;
}
