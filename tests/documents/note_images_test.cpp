/*
 * Checks which relative paths open as note images, with what bytes and content type, and how the
 * others are refused. One fixture fills a repository with images, other files and links, and keeps
 * a second directory outside it; the tests open paths against that layout. Some calls pass the
 * root themselves, while the last test leaves the choice to the active repository. The base SetUp
 * runs before any file is written, and the last test must read once before it switches
 * repositories.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/vault_images.h"
#include "support/note_image_bytes.h"
#include "fs_repository.h"
#include "support/active_repository.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

class NoteImages : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    RepositoryTest::SetUp();
    write("projects/alpha/img/d.png", "PNG beside the note");
    write("top.png", "PNG at the root");
    write("Upper.JPEG", "JPEG in capitals");
    write("pic.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    write("notes/plan.md", "# not an image");
    write("secret.txt", "not an image either");
    // A directory with an image extension passes any check on the name alone, so refusing it
    // depends on looking at what the path really is.
    fs::create_directory(at("folder.png"));
    outside_.write("outside.png", "PNG outside the vault");
    outside_.write("dir/inner.png", "PNG in a folder outside");
    fs::create_symlink(outside_.path() / "outside.png", at("link-out.png"));
    fs::create_symlink(outside_.path() / "dir", at("dir-out"));
    fs::create_symlink(at("top.png"), at("link-in.png"));
    fs::create_symlink(at("secret.txt"), at("text-as.png"));
  }

  testing::TempDir outside_;
};

struct ImageCase {
  std::string relative;
  std::string bytes;         // what is served; empty when refused
  std::string content_type;  // when served
};

TEST_F(NoteImages, ServesOnlyImageFilesInsideTheRoot) {
  using namespace std::string_literals;
  // In the row with the zero byte, the s suffix keeps all 11 characters of the name; a plain
  // literal would end at top.png and name an image that is served.
  const ImageCase cases[] = {
      {"projects/alpha/img/d.png", "PNG beside the note", "image/png"},
      {"top.png", "PNG at the root", "image/png"},
      {"Upper.JPEG", "JPEG in capitals", "image/jpeg"},
      {"pic.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml"},
      {"link-in.png", "PNG at the root", "image/png"},  // a link that stays inside reads its target
      {"projects/../top.png", "", ""},
      {"../outside.png", "", ""},
      {"projects/alpha/../../../x.png", "", ""},
      {"./top.png", "", ""},
      {"projects//alpha/img/d.png", "", ""},
      {"", "", ""},
      {"/top.png", "", ""},
      {outside_.path().string() + "/outside.png", "", ""},
      {"link-out.png", "", ""},
      {"dir-out/inner.png", "", ""},
      {"text-as.png", "", ""},  // judged by what the link names
      {"top.png\0.md"s, "", ""},
      {"notes/plan.md", "", ""},
      {"secret.txt", "", ""},
      {"folder.png", "", ""},
      {"missing.png", "", ""},
  };
  for (const ImageCase& c : cases) {
    const auto image = open_local_note_image(root(), c.relative);
    // Empty bytes stand for a refusal, so this table cannot describe an image of zero length.
    if (c.bytes.empty()) {
      EXPECT_FALSE(image) << c.relative << " was served";
      continue;
    }
    ASSERT_TRUE(image) << c.relative << ": " << render_app_error(image.error());
    EXPECT_EQ(testing::note_image_bytes(*image), c.bytes) << c.relative;
    EXPECT_EQ(image->content_type, c.content_type) << c.relative;
  }
}

TEST_F(NoteImages, RefusalsSayWhy) {
  const auto message = [this](std::string_view relative) {
    const auto image = open_local_note_image(root(), relative);
    return image ? std::string("served") : render_app_error(image.error());
  };
  EXPECT_EQ(message("../outside.png"), "参数不合法：路径中包含非法跳转段");
  EXPECT_EQ(message("/top.png"), "参数不合法：图片路径必须相对仓库根目录");
  EXPECT_EQ(message("notes/plan.md"), "参数不合法：不允许的文件类型：.md");
  EXPECT_EQ(message("link-out.png"), "参数不合法：路径不在当前仓库目录内，或未经用户显式选择");
  // The extension named is that of the link's target, secret.txt, not the .png in the requested
  // path.
  EXPECT_EQ(message("text-as.png"), "参数不合法：不允许的文件类型：.txt");
  EXPECT_EQ(message("folder.png"), "内部错误：读取图片失败（folder.png）：不是文件");
  // The wording is left open; what counts is that the message does not give away the repository's
  // location.
  EXPECT_EQ(message("missing.png").find(root()), std::string::npos) << message("missing.png");
}

// A read grant for the link's target changes nothing here: the link still leads out of the root.
TEST_F(NoteImages, AGrantOutsideTheRootDoesNotOpenIt) {
  ASSERT_TRUE(grant_user_path((outside_.path() / "outside.png").string(), {PathAccess::Read}));
  EXPECT_FALSE(open_local_note_image(root(), "link-out.png"));
}

TEST_F(NoteImages, TheActiveRepositoryDecidesTheRoot) {
  const auto image = open_active_note_image("projects/alpha/img/d.png");
  ASSERT_TRUE(image) << render_app_error(image.error());
  EXPECT_EQ(testing::note_image_bytes(*image), "PNG beside the note");

  // The same relative path exists in both repositories with different bytes, so a root kept from
  // the first call would show up as the old image.
  testing::TempDir other;
  other.write("projects/alpha/img/d.png", "another repository's image");
  testing::use_single_repository(other.path(), RepositoryKind::Local);
  const auto switched = open_active_note_image("projects/alpha/img/d.png");
  ASSERT_TRUE(switched) << render_app_error(switched.error());
  EXPECT_EQ(testing::note_image_bytes(*switched), "another repository's image");
}

}  // namespace
}  // namespace brenlo
