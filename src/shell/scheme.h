// The application scheme: how a request for an application address is answered from the embedded
// files. Platform-neutral; the window backend turns the answer into its webview's response.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/embedded_table.h"
#include "shell/reply_body.h"

namespace brenlo::shell {

struct AppResponse {
  int status = 404;            // 200, or 404 for a path that is not in the table or does not expand
  std::string content_type;    // by the file's extension
  ReplyBody body;
  std::string content_policy;  // set for HTML pages only
  std::vector<std::pair<std::string, std::string>> headers;  // any other response headers
  std::shared_ptr<StreamedFile> streamed;  // when set, the body instead of `body`
};

// Answers a request for `url` (an application address; query and fragment are ignored). An HTML
// page gets its policy (script hashes, and a fresh style nonce when the page has the placeholder).
AppResponse serve_app_request(const EmbeddedTable& table, std::string_view url);

// The content type sent for a file path, by its extension; "application/octet-stream" otherwise.
std::string_view content_type_for(std::string_view path);

}  // namespace brenlo::shell
