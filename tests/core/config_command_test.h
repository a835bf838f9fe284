// A fixture for the commands that keep the configuration: an isolated home, the dispatcher, and a
// look at the configuration file as it lies on disk.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ai_state/app_context.h"
#include "support/call_command.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"

namespace brenlo::testing {

class ConfigCommandTest : public ::testing::Test {
 protected:
  // The answer of a command; a failed expectation when the command has no body.
  Answer call(const std::string& name, Json payload = Json::object()) {
    return testing::call_bound_command(app_, name, std::move(payload));
  }
  // The value of a command expected to succeed.
  Json ok(const std::string& name, Json payload = Json::object()) {
    const auto answer = call(name, std::move(payload));
    EXPECT_TRUE(answer.ok) << name << ": " << answer.error_text();
    return answer.value;
  }
  std::filesystem::path config_file() const { return home_.app_dir() / "brenlo-config.json"; }
  std::string config_text() const {
    std::ifstream in(config_file(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  IsolatedHome home_;
  AppContext app_;
  LanguageGuard chinese_{false};
};

}  // namespace brenlo::testing
