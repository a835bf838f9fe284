#include "shell/data_routes.h"

#include <vector>

namespace brenlo::shell {
namespace {

std::vector<DataRoute>& routes() {
  static std::vector<DataRoute>& list = *new std::vector<DataRoute>;  // read by late scheme requests
  return list;
}

}  // namespace

void add_data_route(DataRoute route) { routes().push_back(std::move(route)); }

bool serve_data_route(std::string_view path, std::string_view caller_label, DataAnswer answer) {
  for (const DataRoute& route : routes()) {
    if (!path.starts_with(route.path_prefix)) continue;
    if (!caller_label.starts_with(route.label_prefix)) {
      answer({403, "text/plain; charset=utf-8", "forbidden"});
    } else {
      route.serve(path.substr(route.path_prefix.size()), std::move(answer));
    }
    return true;
  }
  return false;
}

}  // namespace brenlo::shell
