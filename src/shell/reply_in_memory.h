// A command's reply handed to the page in shared memory (shell/shared_bytes.h) rather than as the
// text of the script-message reply: a reply of megabytes crosses into the page as one memory file,
// which the page may hand to a worker to read, where the text would be one long task on the
// page's own thread.
#pragma once

#include <cstdint>
#include <string>

#include "lib/dispatch.h"
#include "shell/ipc_router.h"

namespace brenlo::shell {

// Answers the command's `answer` for window `label`'s request `request`, from any thread; `reply`
// runs on the main thread. A result goes to the page as a sealed memory file of its JSON text
// before `reply` gets {"length": <bytes>}; an error is replied as it is, with nothing sent. When
// the memory file cannot be made, or the window has gone or left the application's origin, the
// reply is an error and nothing is sent.
void reply_in_memory(std::string label, std::uint64_t request, IpcReply answer, PageReply reply);

}  // namespace brenlo::shell
