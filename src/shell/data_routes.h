// Addresses of the application's origin that the back end answers instead of the embedded files:
// bulk data a page fetches as bytes (a document for the annotation page) rather than receiving it
// as JSON through the page bridge. Platform-neutral; the window backend calls find_data_route for
// every scheme request and finishes the request when the route answers.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace brenlo::shell {

struct DataReply {
  int status = 200;
  std::string content_type;
  std::string body;
};

// Called exactly once, from any thread; the backend carries the reply to the main thread.
using DataAnswer = std::function<void(DataReply)>;

struct DataRoute {
  std::string path_prefix;   // e.g. "/dataapi/document/"
  std::string label_prefix;  // only windows whose label starts with this may ask; others get 403
  // Gets the path after the prefix (query and fragment removed) and answers through `answer`.
  std::function<void(std::string_view rest, DataAnswer answer)> serve;
};

// Adds a route. Call on the main thread before the first window loads a page.
void add_data_route(DataRoute route);

// Answers the request for `path` made by the window `caller_label` when a route owns the path, and
// says whether one did. A caller outside the route's windows gets 403 without the route being run.
bool serve_data_route(std::string_view path, std::string_view caller_label, DataAnswer answer);

}  // namespace brenlo::shell
