// Texts and pixels compiled into the program from the source tree (generated at configure time by
// cmake/EmbeddedFiles.cmake): the shell's page scripts, the capability files and the default icon.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace brenlo::shell {

std::string_view bridge_script_text();  // src/shell/scripts/bridge.js
std::string_view dialog_script_text();  // src/shell/scripts/dialog.js
std::string_view opener_script_text();  // src/shell/scripts/opener.js

// capabilities/*.json, in file-name order.
std::span<const std::string_view> capability_texts();

// src/shell/icon16.rgba: 16 x 16 pixels, 4 bytes each (1,024 bytes).
std::span<const std::uint8_t> default_icon_pixels();

}  // namespace brenlo::shell
