// How a window is made: its label, page and look. The main window's options are compiled in, the
// splash window's are made by setup, and pages create viewer and annotation windows at run time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/app_error.h"
#include "lib/json.h"

namespace brenlo::shell {

struct WindowOptions {
  std::string label;
  std::string url;  // a full application address
  std::string title;
  int width = 800;  // inner size, logical pixels
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool visible = true;
  bool decorations = true;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool center = false;
  bool focus = true;
  bool shadow = true;
  bool transparent_background = false;  // the webview's default background has zero alpha
  std::optional<std::array<std::uint8_t, 4>> background_color;  // RGBA of window and webview
};

// Labels: 1 to 128 characters out of letters, digits, "-", "_", "/" and ":".
bool valid_window_label(std::string_view label);

// Reads the options a page sends to create a window: {label, url, title, width, height, minWidth,
// minHeight, resizable, center, decorations, shadow, visible, focus, alwaysOnTop, skipTaskbar,
// backgroundColor: [r, g, b, a]}; only `label` and `url` are required. The url must name a page of
// the application (relative, or on the application's origin). Errors are texts for the page.
std::expected<WindowOptions, std::string> read_window_options(const Json& args);

}  // namespace brenlo::shell
