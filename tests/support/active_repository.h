// Makes the stored configuration hold one repository, "repo-1", of the given kind with `root` as
// its local root, and makes it active. The configuration home must be isolated (IsolatedHome).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "config/app_config.h"

namespace brenlo::testing {

inline void use_single_repository(const std::filesystem::path& root, RepositoryKind kind) {
  ASSERT_TRUE(update_app_config([&](AppConfig& config) -> Result<void> {
    Repository repository{.id = "repo-1", .name = "r", .kind = kind};
    repository.local.root_path = root.string();
    config.repositories = {repository};
    config.active_repository_id = "repo-1";
    return {};
  }));
}

}  // namespace brenlo::testing
