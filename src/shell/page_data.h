// A data route's reply (data_routes.h) handed to the page that asked in shared memory instead of
// through the application scheme, which carries a reply to the page in small messages: the page
// receives the whole of the route's data as one ArrayBuffer over a sealed memory file
// (shell/shared_bytes.h). The page asks through the page bridge, with the built-in
// "data|send_to_page"; the route's own window check applies as it does to a scheme request.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/channel.h"
#include "shell/builtin_commands.h"

namespace brenlo::shell {

// Parts of the data's length between two progress messages at the most.
inline constexpr std::uint64_t kProgressSteps = 32;

// Asks the route owning `path` for its whole data on behalf of window `caller`. While the route
// gathers the data, `progress` (when given) receives {"received", "length"} in bytes, once each
// further 1/kProgressSteps of the length has come. Then the data goes to the caller's page alone,
// as a sealed memory file for its request `request`, before `reply` answers {"length": <bytes>}:
// data that is a whole sealed memory file already (ReplyBody::whole_sealed_file, a window's
// downloaded document) goes as that file, copying nothing; any other is copied into a new one.
// `reply` fails, with nothing sent, with the route's own text when it answers anything but 200
// (403 "forbidden" to a window outside the route's), and when no route owns the path, the memory
// file cannot be made or the page is gone or no longer the application's.
void send_data_to_page(std::string caller, std::string path, std::uint64_t request, std::optional<Channel> progress,
                       BuiltinReply reply);

}  // namespace brenlo::shell
