// A temporary repository configured as the offline root, with an isolated configuration, and a
// helper that runs run_search through the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/app_config.h"
#include "lib/app_context.h"
#include "path_guard/path_guard.h"
#include "support/call_command.h"
#include "support/temp_dir.h"

namespace brenlo::search::testing {

class SearchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    mark_path_guard_app_ready();
    configure_root(repo.path().string());
  }

  static void configure_root(const std::string& root) {
    AppConfig config;
    config.offline.root_path = root;
    ASSERT_TRUE(save_app_config(config).has_value());
  }

  // The reply of run_search for a query object.
  brenlo::testing::Answer search(Json query) {
    Json payload = Json::object();
    payload["query"] = std::move(query);
    return *brenlo::testing::call_command(app, "run_search", std::move(payload));
  }

  Json search_ok(Json query) {
    const auto answer = search(std::move(query));
    EXPECT_TRUE(answer.ok) << answer.error_text();
    return answer.value;
  }

  // The relative paths of the hits, in answer order.
  static std::vector<std::string> hit_paths(const Json& result) {
    std::vector<std::string> paths;
    for (const Json& hit : result["hits"]) paths.push_back(hit["relativePath"].get<std::string>());
    return paths;
  }

  brenlo::testing::IsolatedHome home;
  brenlo::testing::TempDir repo;
  AppContext app;
};

}  // namespace brenlo::search::testing
