// A local repository for the file command tests: an isolated home whose configuration names a
// fresh temp folder as the offline root, with the path guard counting configured roots.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "ai_state/app_context.h"
#include "config/app_config.h"
#include "path_guard/path_guard.h"
#include "support/call_command.h"
#include "support/temp_dir.h"

namespace brenlo::testing {

class RepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mark_path_guard_app_ready(configured_repository_roots);
    AppConfig config;
    config.offline.root_path = root();
    ASSERT_TRUE(save_app_config(config).has_value());
  }

  std::string root() const { return repo_.path().string(); }
  std::string at(const std::string& relative) const { return (repo_.path() / relative).string(); }

  std::filesystem::path write(const std::string& relative, const std::string& content) const {
    return repo_.write(relative, content);
  }

  static std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }

  // Every entry below the root, folders with a trailing "/", for before/after comparisons.
  std::set<std::string> tree() const {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(repo_.path())) {
      std::string name = std::filesystem::relative(entry.path(), repo_.path()).string();
      if (entry.is_directory()) name += "/";
      out.insert(name);
    }
    return out;
  }

  Answer call(const std::string& name, Json payload) {
    return testing::call_bound_command(app_, name, std::move(payload));
  }

  IsolatedHome home_;
  TempDir repo_;
  AppContext app_;
};

}  // namespace brenlo::testing
