// Opening beneath a root: through openat2 and through the name-by-name walk that stands in for it
// on kernels without it, the same answers for the same trees.
#include "platform/beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

using OpenBeneath = std::expected<UniqueFd, std::error_code> (*)(int, std::string_view, int, unsigned);

// The parameter is the function under test, so each TEST_P body runs once for each way of opening.
class Beneath : public ::testing::TestWithParam<OpenBeneath> {
 protected:
  void SetUp() override {
    root_.write("folder/note.md", "inside");
    outside_.write("note.md", "outside");
    // Three kinds of link are needed: a folder link that leaves the root, a folder link that stays
    // inside it, and a link as the last name of a path.
    fs::create_symlink(outside_.path(), root_ / "out");
    fs::create_symlink(root_ / "folder", root_ / "inner");
    fs::create_symlink(root_ / "folder/note.md", root_ / "folder/alias.md");
    // O_PATH yields a descriptor that serves as a starting point for lookups without opening the
    // folder for reading.
    root_fd_ = UniqueFd(::open(root_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }

  // Success is reported as an empty error code, and the opened descriptor is dropped on return.
  // The mode 0600 matters just for calls that create a file.
  std::error_code error_of(std::string_view relative, int flags = O_RDONLY) const {
    auto opened = GetParam()(root_fd_.get(), relative, flags, 0600);
    return opened ? std::error_code() : opened.error();
  }

  testing::TempDir root_;
  testing::TempDir outside_;
  UniqueFd root_fd_;
};

TEST_P(Beneath, OpensWhatLiesBelowTheRootWithoutAnyLink) {
  EXPECT_EQ(error_of("folder/note.md"), std::error_code());
  EXPECT_EQ(error_of("./folder//note.md"), std::error_code());
  // An empty path is valid here and means the root.
  EXPECT_EQ(error_of("", O_PATH | O_DIRECTORY), std::error_code()) << "the root itself";
  EXPECT_EQ(error_of("folder/new.md", O_WRONLY | O_CREAT | O_EXCL), std::error_code());
  EXPECT_TRUE(fs::is_regular_file(root_ / "folder/new.md"));
  EXPECT_EQ(error_of("folder/missing.md"), std::errc::no_such_file_or_directory);
}

TEST_P(Beneath, EveryLinkFailsTheOpenWhereverItLeads) {
  const auto loop = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(error_of("out/note.md"), loop) << "a folder link leading outside";
  EXPECT_EQ(error_of("inner/note.md"), loop) << "a folder link leading inside";
  EXPECT_EQ(error_of("folder/alias.md"), loop) << "a final link";
  EXPECT_EQ(error_of("out", O_PATH | O_DIRECTORY), loop);
  EXPECT_EQ(error_of("out/made.md", O_WRONLY | O_CREAT | O_EXCL), loop);
  // Checks the effect as well as the error: the file must not have been created behind the link.
  EXPECT_FALSE(fs::exists(outside_ / "made.md"));
  // ".." is refused even though this path would end inside the root, and with a different error
  // from a link.
  EXPECT_EQ(error_of("folder/../folder/note.md"), std::errc::permission_denied);
  EXPECT_EQ(error_of("../note.md"), std::errc::permission_denied);
}

// The test name depends on the position in the list, so the order of the two functions must match
// it.
INSTANTIATE_TEST_SUITE_P(BothWays, Beneath, ::testing::Values(&open_beneath, &open_beneath_by_walk),
                         [](const auto& info) { return info.index == 0 ? "openat2" : "walk"; });

TEST(BeneathFolders, MakesTheMissingFoldersAndRefusesAWayThroughALink) {
  testing::TempDir root;
  testing::TempDir outside;
  // A plain file in the place of a folder must stop the walk with its own error.
  root.write("taken", "a file");
  fs::create_symlink(outside.path(), root / "out");
  const UniqueFd fd(::open(root.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));

  EXPECT_TRUE(make_folders_beneath(fd.get(), "a/b/c", 0777).has_value());
  EXPECT_TRUE(fs::is_directory(root / "a/b/c"));
  EXPECT_TRUE(make_folders_beneath(fd.get(), "a/b", 0777).has_value()) << "existing folders are fine";
  EXPECT_EQ(make_folders_beneath(fd.get(), "taken/x", 0777).error(), std::errc::not_a_directory);
  EXPECT_EQ(make_folders_beneath(fd.get(), "out/x", 0777).error(), std::errc::too_many_symbolic_link_levels);
  // The refused call must not have made "x" in the folder the link points to.
  EXPECT_TRUE(fs::is_empty(outside.path()));

  // The last name is split off and returned beside the opened parent.
  const auto parent = open_parent_beneath(fd.get(), "a/b/c");
  ASSERT_TRUE(parent.has_value());
  EXPECT_EQ(parent->name, "c");
  EXPECT_EQ(open_parent_beneath(fd.get(), "out/x").error(), std::errc::too_many_symbolic_link_levels);
  // Unlike opening, this needs a last name, so the empty path is an invalid argument.
  EXPECT_EQ(open_parent_beneath(fd.get(), "").error(), std::errc::invalid_argument);
}

}  // namespace
}  // namespace brenlo
