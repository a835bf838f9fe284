// A temporary repository configured as the offline root, with an isolated configuration, and a
// helper that runs run_search through the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ai_state/app_context.h"
#include "config/app_config.h"
#include "path_guard/path_guard.h"
#include "support/search_calls.h"
#include "support/temp_dir.h"

namespace brenlo::search::testing {

class SearchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    mark_path_guard_app_ready(configured_repository_roots);
    configure_root(repo.path().string());
  }

  static void configure_root(const std::string& root) {
    AppConfig config;
    config.offline.root_path = root;
    ASSERT_TRUE(save_app_config(config).has_value());
  }

  brenlo::testing::Answer search(Json query) { return brenlo::testing::run_search(app, std::move(query)); }
  Json search_ok(Json query) { return brenlo::testing::run_search_ok(app, std::move(query)); }
  static std::vector<std::string> hit_paths(const Json& result) { return brenlo::testing::hit_paths(result); }

  brenlo::testing::IsolatedHome home;
  brenlo::testing::TempDir repo;
  AppContext app;
};

}  // namespace brenlo::search::testing
