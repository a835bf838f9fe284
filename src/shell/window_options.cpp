/*
 * Turns the JSON a page sends into a WindowOptions, or into the text of a refusal. The two
 * required values are read and checked first, then each optional key replaces its default, and the
 * final size is tested last, so that defaults and given values pass the same test. Missing
 * required keys and wrong types surface as JSON exceptions from any of the reads and become one
 * error text in a single catch.
 */
#include "shell/window_options.h"

#include <algorithm>

#include "shell/app_origin.h"

namespace brenlo::shell {
namespace {

// An absent key and an explicit null both leave the default in place. A value of the wrong type
// throws instead, and read_window_options turns that into its error text.
template <typename Value>
void read_optional(const Json& args, const char* key, Value& into) {
  if (args.contains(key) && !args[key].is_null()) into = args[key].get<Value>();
}

// Overload resolution prefers this more specialised form for optional fields, so the JSON is read
// as the inner type, such as int, and never as an optional.
template <typename Value>
void read_optional(const Json& args, const char* key, std::optional<Value>& into) {
  if (args.contains(key) && !args[key].is_null()) into = args[key].get<Value>();
}

}  // namespace

bool valid_window_label(std::string_view label) {
  // The size counts bytes. Bytes of non-ASCII letters fall outside the ranges below, so such
  // labels fail.
  if (label.empty() || label.size() > 128) return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '/' || c == ':';
  });
}

std::expected<WindowOptions, std::string> read_window_options(const Json& args) {
  try {
    WindowOptions options;
    // at() throws when the key is missing, which is what makes the label required.
    options.label = args.at("label").get<std::string>();
    if (!valid_window_label(options.label)) return std::unexpected("invalid window label \"" + options.label + "\"");
    const auto url = window_page_url(args.at("url").get<std::string>());
    if (!url) return std::unexpected(std::string("a window may only show a page of the application"));
    options.url = *url;
    read_optional(args, "title", options.title);
    read_optional(args, "width", options.width);
    read_optional(args, "height", options.height);
    read_optional(args, "minWidth", options.min_width);
    read_optional(args, "minHeight", options.min_height);
    read_optional(args, "resizable", options.resizable);
    read_optional(args, "center", options.center);
    read_optional(args, "decorations", options.decorations);
    read_optional(args, "shadow", options.shadow);
    read_optional(args, "visible", options.visible);
    read_optional(args, "focus", options.focus);
    read_optional(args, "alwaysOnTop", options.always_on_top);
    read_optional(args, "skipTaskbar", options.skip_taskbar);
    read_optional(args, "backgroundColor", options.background_color);
    if (options.width <= 0 || options.height <= 0) return std::unexpected(std::string("window size must be positive"));
    return options;
  } catch (const Json::exception& e) {
    return std::unexpected(std::string("invalid window options: ") + e.what());
  }
}

}  // namespace brenlo::shell
