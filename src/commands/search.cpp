/*
 * Binds the search command: read_query turns the argument into a SearchQuery, and run_search
 * passes it on and answers the result as JSON. A failure the search returns is forwarded
 * unchanged, while an exception becomes an internal error.
 */
#include "commands/search.h"

#include <any>
#include <exception>

#include "lib/dispatch.h"
#include "lib/runtime.h"
#include "search/service/search_service.h"

namespace brenlo {
namespace {

std::expected<std::any, std::string> read_query(const Json& value) {
  auto query = search::read_search_query(value);
  if (!query) return std::unexpected(std::move(query.error()));
  return std::any(std::move(*query));
}

// The search runs on the blocking pool; this async task only waits for it.
Result<Json> run_search(CommandCall& call) {
  const search::SearchQuery query = call.args.record<search::SearchQuery>("query");
  try {
    Result<search::SearchResult> result =
        run_blocking([query]() -> Result<search::SearchResult> { return search::run_search_blocking(query); });
    if (!result) return fail(result.error());
    return search::to_json(*result);
  } catch (const std::exception& failure) {
    return fail(internal_error(std::string("搜索线程异常退出：") + failure.what()));
  }
}

}  // namespace

void bind_search_commands() { bind_command("run_search", run_search, read_query); }

}  // namespace brenlo
