// Addresses of the application's origin that the back end answers instead of the embedded files:
// bulk data a page fetches as bytes (a document for the annotation page) rather than receiving it
// as JSON through the page bridge. Platform-neutral; the window backend calls serve_data_route for
// every scheme request and finishes the request when the route answers, the shell calls it too
// when a page asks for a route's data in shared memory (page_data.h), and the shell tells the
// routes when a window has gone, so that what a route keeps for a window lives no longer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/reply_body.h"

namespace brenlo::shell {

struct DataReply {
  int status = 200;
  std::string content_type;
  ReplyBody body;  // a document's route answers with (a part of) the window's memory file, uncopied
  std::vector<std::pair<std::string, std::string>> headers;  // sent besides Content-Type and Content-Length
  std::shared_ptr<StreamedFile> streamed;  // when set, the body instead of `body`
};

// Called exactly once, from any thread; the backend carries the reply to the main thread.
using DataAnswer = std::function<void(DataReply)>;

// How much of the reply's data the route holds so far, of `length` bytes in all; called from any
// thread, one call at a time, with `received` rising, and never after the answer.
using DataProgress = std::function<void(std::uint64_t received, std::uint64_t length)>;

struct DataRequest {
  std::string rest;          // the path after the route's prefix (query and fragment removed)
  std::string caller_label;  // the window that asked
  std::string range;         // the request's "Range" header, empty when it has none
  DataProgress progress;     // empty when the caller follows no progress; the route may ignore it
};

// Whether the window of a label may ask a route.
using WindowCheck = std::function<bool(std::string_view label)>;

// The check that admits the labels matching one of `patterns`, as a capability file's window
// patterns match them ("main" only that label, "mdview-*" every label starting "mdview-").
WindowCheck labels_matching(std::vector<std::string> patterns);

struct DataRoute {
  std::string path_prefix;   // e.g. "/dataapi/document/"
  WindowCheck admits;        // only the windows it admits may ask; others get 403
  // Answers one request through `answer`. Runs on the main thread.
  std::function<void(DataRequest request, DataAnswer answer)> serve;
  // Optional: the window `label` has gone; drop whatever the route keeps for it. Main thread.
  std::function<void(std::string_view label)> window_gone;
  // Optional: the window `label` has been created and its page starts loading; the route may start
  // on what it will serve the page. Main thread.
  std::function<void(std::string_view label)> window_opened;
};

// Adds a route. Call on the main thread before the first window loads a page.
void add_data_route(DataRoute route);

// Answers the request for `path` made by the window `caller_label` (with the request's "Range"
// header, or empty) when a route owns the path, and says whether one did. A caller outside the
// route's windows gets 403 without the route being run. `progress`, when given, hears how the
// data comes in before the answer (a route that has it at once answers without a word).
bool serve_data_route(std::string_view path, std::string_view caller_label, std::string_view range,
                      DataAnswer answer, DataProgress progress = {});

// Tells every route whose windows the label belongs to that the window has gone.
void forget_data_of_window(std::string_view label);

// Tells every route whose windows the label belongs to that the window has been created.
void open_data_of_window(std::string_view label);

// The reply to a request for `document` (a whole document) with the "Range" header `range`, whose
// body shares the document's bytes rather than copying them:
// - one satisfiable range "bytes=<first>-<last>", "bytes=<first>-" or "bytes=-<suffix length>":
//   206 with those bytes (a last position past the end stops at the end) and
//   "Content-Range: bytes <first>-<last>/<length>";
// - a first position at or past the end (or an empty document): 416 with "Content-Range: bytes */<length>";
// - no header, or one this does not read (another unit, several ranges, no digits): 200 with every
//   byte (the document itself, so a memory file's whole_sealed_file() stays at hand).
// Every reply carries "Accept-Ranges: bytes".
DataReply byte_range_reply(const ReplyBody& document, std::string_view range, std::string content_type);

// How many bytes from the start of a document of `length` bytes byte_range_reply reads to answer
// `range`: the end of the part it sends, 0 for a 416 reply, `length` for a whole reply. A document
// that holds this many of its bytes can be answered before the rest has arrived.
std::uint64_t range_reply_end(std::string_view range, std::uint64_t length);

}  // namespace brenlo::shell
