// The opener: hands addresses and local files to the system's default handler. Only http, https,
// mailto and tel addresses are opened; the handler is started by the platform's application
// launcher with the address as one argument, never through a shell. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "lib/app_error.h"

namespace brenlo::shell {

// Whether the opener takes this address: scheme http, https, mailto or tel (any letter case).
bool opener_accepts_url(std::string_view url);

// A file:// address for an absolute local path, every byte outside the unreserved set and "/"
// percent-encoded.
std::string file_uri_for_path(std::string_view path);

Result<void> open_url(std::string_view url);

// Opens an existing local file or folder (absolute path) with its default application.
Result<void> open_path(std::string_view path);

// Opens the folder that holds an existing local file or folder (absolute path).
Result<void> reveal_item_in_dir(std::string_view path);

}  // namespace brenlo::shell
