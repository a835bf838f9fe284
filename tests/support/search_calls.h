// Running run_search through the dispatcher, as the search panel does, and reading its hits.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai_state/app_context.h"
#include "support/call_command.h"

namespace brenlo::testing {

inline Answer run_search(AppContext& app, Json query) {
  Json payload = Json::object();
  payload["query"] = std::move(query);
  return *call_command(app, "run_search", std::move(payload));
}

// The result of a search expected to succeed (a failure is reported and answers null).
inline Json run_search_ok(AppContext& app, Json query) {
  const Answer answer = run_search(app, std::move(query));
  EXPECT_TRUE(answer.ok) << answer.error_text();
  return answer.value;
}

// The relative paths of the hits, in answer order.
inline std::vector<std::string> hit_paths(const Json& result) {
  std::vector<std::string> paths;
  for (const Json& hit : result["hits"]) paths.push_back(hit["relativePath"].get<std::string>());
  return paths;
}

}  // namespace brenlo::testing
