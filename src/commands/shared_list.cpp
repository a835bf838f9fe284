/*
 * Answers the two listings of shared documents and tags. Each handler runs list_files or list_tags
 * as a blocking task, which forwards the first error it meets and otherwise turns the result into
 * JSON.
 */
#include "commands/shared_list.h"

#include <any>

#include "config/app_config.h"
#include "config/json_fields.h"
#include "lib/dispatch.h"
#include "lib/runtime.h"
#include "remote/shared_query.h"
#include "remote/shared_tags.h"

namespace brenlo {
namespace {

std::expected<std::any, std::string> read_shared_file_query(const Json& value) {
  if (auto problem = check_input_bounds(value)) return std::unexpected(*problem);
  auto query = shared_file_query_from_json(value);
  if (!query) return std::unexpected(std::move(query.error()));
  return std::any(std::move(*query));
}

Result<Json> list_files(const SharedFileQuery& query) {
  const AppConfig config = load_app_config();
  // Comes before the query, so without a usable remote project no page is requested.
  auto project = require_remote_config(config);
  if (!project) return fail(project.error());
  auto page = query_shared_files(config, *project, query);
  if (!page) return fail(page.error());
  return to_json(*page);
}

Result<Json> list_tags() {
  auto tags = list_shared_tags(load_app_config());
  if (!tags) return fail(tags.error());
  // Starts as an array so that a project without tags answers an empty list.
  Json out = Json::array();
  for (const SharedTag& tag : *tags) out.push_back(to_json(tag));
  return out;
}

}  // namespace

void bind_shared_list_commands() {
  bind_command(
      "shared_list_files",
      [](CommandCall& call) -> Result<Json> {
        // The record is copied into the closure, so the task does not refer back to `call`.
        return run_blocking([query = call.args.record<SharedFileQuery>("query")] { return list_files(query); });
      },
      read_shared_file_query);
  bind_command("shared_list_tags", [](CommandCall&) -> Result<Json> { return run_blocking(list_tags); });
}

}  // namespace brenlo
