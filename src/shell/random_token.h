// Unguessable tokens for the style nonces and the per-process IPC key.
#pragma once

#include <string>

namespace brenlo::shell {

// 16 bytes from the kernel's random source, as URL-safe Base64 without padding (22 characters).
std::string random_token();

}  // namespace brenlo::shell
