/*
 * Keeps one process-wide list of data routes and hands a request to the first whose path prefix
 * fits, so the order of registration matters. News of windows opening and going runs through the
 * same list, to the routes that admit the label. Byte ranges are worked out separately: read_range
 * parses the header and plan_range fits it to the length. Both byte_range_reply and
 * range_reply_end rest on that plan, so they agree on what is sent.
 */
#include "shell/data_routes.h"

#include "shell/permissions.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace brenlo::shell {
namespace {

std::vector<DataRoute>& routes() {
  static std::vector<DataRoute>& list = *new std::vector<DataRoute>;  // read by late scheme requests
  return list;
}

// A decimal number that is the whole of `text`, or nullopt.
std::optional<std::uint64_t> whole_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that is not a digit, so "12x" reads 12 but leaves `end`
  // short of the text. A value beyond 64 bits sets `error`.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// At least one field is set: plan_range reads `last` unchecked when `first` is missing.
// "bytes=-500" gives {nullopt, 500}.
struct RangeSpec {
  std::optional<std::uint64_t> first;  // nullopt: a suffix range
  std::optional<std::uint64_t> last;   // nullopt: to the end (or the suffix length, for a suffix range)
};

// "bytes=<first>-<last>", "bytes=<first>-" or "bytes=-<suffix>"; nullopt for anything else.
std::optional<RangeSpec> read_range(std::string_view header) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return std::nullopt;
  const std::string_view spec = header.substr(kUnit.size());
  const auto dash = spec.find('-');
  // A comma means a list of ranges, which is not split: the caller then gets the whole document.
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return std::nullopt;
  const std::string_view before = spec.substr(0, dash);
  const std::string_view after = spec.substr(dash + 1);
  if (before.empty()) {
    const auto suffix = whole_number(after);
    if (!suffix) return std::nullopt;
    return RangeSpec{std::nullopt, suffix};
  }
  const auto first = whole_number(before);
  if (!first) return std::nullopt;
  if (after.empty()) return RangeSpec{first, std::nullopt};
  const auto last = whole_number(after);
  // Equal ends are one byte, as in "5-5"; "5-4" counts as unreadable and leads to a full 200
  // reply, not a 416.
  if (!last || *last < *first) return std::nullopt;
  return RangeSpec{first, last};
}

// What the reply to a range holds: 200 with every byte, 206 with bytes [first, last], or 416.
struct RangePlan {
  int status = 200;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// For a length of 1000, "bytes=200-299" gives 206 with [200, 299], "bytes=900-2000" is cut to
// [900, 999] and "bytes=-300" gives [700, 999]. A suffix as long as the document or longer keeps
// `first` at 0.
RangePlan plan_range(std::string_view range, std::uint64_t length) {
  const auto spec = read_range(range);
  if (!spec) return {};
  std::uint64_t first = 0;
  std::uint64_t last = length == 0 ? 0 : length - 1;
  if (spec->first) {
    first = *spec->first;
    if (spec->last && *spec->last < last) last = *spec->last;
  } else if (*spec->last < length) {
    first = length - *spec->last;
  }
  // No byte can be sent for an empty document, a start at or past the end, or a suffix of 0.
  if (length == 0 || first >= length || (!spec->first && *spec->last == 0)) return {416};
  return {206, first, last};
}

bool route_serves_window(const DataRoute& route, std::string_view label) { return route.admits(label); }

}  // namespace

WindowCheck labels_matching(std::vector<std::string> patterns) {
  // The returned check owns the patterns. With an empty list it admits no window.
  return [patterns = std::move(patterns)](std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(), [label](const std::string& pattern) { return label_matches(pattern, label); });
  };
}

void add_data_route(DataRoute route) { routes().push_back(std::move(route)); }

bool serve_data_route(std::string_view path, std::string_view caller_label, std::string_view range,
                      DataAnswer answer, DataProgress progress) {
  for (const DataRoute& route : routes()) {
    if (!path.starts_with(route.path_prefix)) continue;
    if (!route_serves_window(route, caller_label)) {
      // A refusal ends the search as well: a later route with a fitting prefix is not tried.
      answer({403, "text/plain; charset=utf-8", "forbidden", {}});
    } else {
      // The route gets its own strings, with the prefix cut from the path, so its request does not
      // depend on the caller's views.
      route.serve({std::string(path.substr(route.path_prefix.size())), std::string(caller_label), std::string(range),
                   std::move(progress)},
                  std::move(answer));
    }
    return true;
  }
  return false;
}

void forget_data_of_window(std::string_view label) {
  for (const DataRoute& route : routes()) {
    // Unlike a request, this reaches every admitting route, not just the first; the callback is
    // optional and tested before the label.
    if (route.window_gone && route_serves_window(route, label)) route.window_gone(label);
  }
}

void open_data_of_window(std::string_view label) {
  for (const DataRoute& route : routes()) {
    if (route.window_opened && route_serves_window(route, label)) route.window_opened(label);
  }
}

DataReply byte_range_reply(const ReplyBody& document, std::string_view range, std::string content_type) {
  const std::uint64_t length = document.bytes().size();
  DataReply reply{200, std::move(content_type), {}, {{"Accept-Ranges", "bytes"}}};
  const auto [status, first, last] = plan_range(range, length);
  if (status == 200) {
    reply.body = document;
    return reply;
  }
  if (status == 416) {
    reply.status = 416;
    // The error reply has an empty body, so the document's type is replaced; Content-Range still
    // tells the client the full length.
    reply.content_type = "text/plain; charset=utf-8";
    reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(length));
    return reply;
  }
  reply.status = 206;
  // Both ends are inclusive, hence the + 1: [200, 299] is 100 bytes.
  reply.body = document.part(first, last - first + 1);
  reply.headers.emplace_back("Content-Range",
                             "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(length));
  return reply;
}

// One past the last byte that byte_range_reply sends for the same range and length: for 1000
// bytes, "bytes=200-299" gives 300, no range gives 1000 and a refused range gives 0.
std::uint64_t range_reply_end(std::string_view range, std::uint64_t length) {
  const RangePlan plan = plan_range(range, length);
  if (plan.status == 206) return plan.last + 1;
  return plan.status == 416 ? 0 : length;
}

}  // namespace brenlo::shell
