// Unnamed files: what is written stays as written, and no name in the temporary folder leads to it.
#include "platform/unnamed_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

TEST(UnnamedFile, HoldsItsBytesUnderNoName) {
  const std::string bytes("\x89PNG\r\n\x1a\n\0 and the rest", 24);
  auto file = unnamed_file_holding(bytes);
  ASSERT_TRUE(file) << file.error().message();
  std::string read(bytes.size() + 8, '\0');
  const auto got = read_some_at(file->get(), std::span(reinterpret_cast<std::uint8_t*>(read.data()), read.size()), 0);
  ASSERT_TRUE(got);
  EXPECT_EQ(read.substr(0, *got), bytes);
  // What the descriptor names: a file that has no link anywhere.
  const std::string named = fs::read_symlink("/proc/self/fd/" + std::to_string(file->get())).string();
  EXPECT_TRUE(named.ends_with(" (deleted)")) << named;
  EXPECT_FALSE(fs::exists(named.substr(0, named.size() - std::string_view(" (deleted)").size())));
}

}  // namespace
}  // namespace brenlo
