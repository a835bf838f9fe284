// The program when its application cannot be built: without a display it stops at once with the
// fatal start-up text and status 101, and opens no window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace brenlo {
namespace {

TEST(StartUp, WithoutADisplayTheProcessEndsWithTheFatalText) {
  const char* build_dir = std::getenv("BRENLO_BUILD_DIR");
  ASSERT_NE(build_dir, nullptr);
  testing::TempDir home;
  const std::string errors = (home / "stderr.txt").string();
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY GDK_BACKEND=x11 HOME=" + home.path().string() +
                              " XDG_CONFIG_HOME=" + home.path().string() + " " + build_dir +
                              "/brenlo-desktop 2>" + errors + " >/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  std::stringstream text;
  text << std::ifstream(errors).rdbuf();
  EXPECT_EQ(text.str().rfind("启动应用失败：cannot open display", 0), 0u) << text.str();
  EXPECT_FALSE(std::filesystem::exists(home / "app.brenlo.desktop" / "brenlo-config.json"))
      << "setup never ran";
}

}  // namespace
}  // namespace brenlo
