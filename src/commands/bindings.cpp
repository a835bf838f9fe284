#include "commands/bindings.h"

#include "lib/dispatch.h"

namespace brenlo {

void bind_all_commands() {
  bind_core_commands();
}

}  // namespace brenlo
