/*
 * Opens note images while the saved configuration is in online mode, with a scripted service
 * double as the remote end. The fixture saves that configuration before a test runs, each test
 * then scripts the content endpoint and calls open_active_note_image. Checks cover the returned
 * bytes and type, and the requests the double recorded.
 */
#include <gtest/gtest.h>

#include <string>

#include "commands/vault_images.h"
#include "support/note_image_bytes.h"
#include "config/app_config.h"
#include "support/remote_double.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::RemoteDouble;

// A remote repository's images come from the service's file content endpoint, under the same
// name and type rules as a local repository's, byte for byte.
class RemoteNoteImages : public ::testing::Test {
 protected:
  void SetUp() override {
    AppConfig config;
    config.mode = DataSourceMode::Online;
    config.remote.base_url = service_.base_url();
    config.remote.project_id = "proj";
    config.remote.timeout_ms = 3000;
    ASSERT_TRUE(save_app_config(config).has_value());
  }

  testing::IsolatedHome home_;
  RemoteDouble service_;
};

TEST_F(RemoteNoteImages, TheServiceAnswersTheImageBytes) {
  // The explicit length keeps the two NUL bytes and what follows: without it the string would end
  // after 8 of its 16 bytes.
  const std::string png("\x89PNG\r\n\x1a\n\0\0binary", 16);
  service_.reply("GET", "/api/v1/projects/proj/files/content", {200, png, "image/png"});
  const auto image = open_active_note_image("notes/img/d.png");
  ASSERT_TRUE(image) << render_app_error(image.error());
  EXPECT_EQ(testing::note_image_bytes(*image), png);
  EXPECT_EQ(image->content_type, "image/png");
  const std::vector<std::pair<std::string, std::string>> query = {{"path", "notes/img/d.png"}};
  EXPECT_EQ(service_.last_request().query, query);
}

TEST_F(RemoteNoteImages, AnSvgWrappedInTheContentReplyIsItsText) {
  // The markup arrives inside a JSON member, so returning the raw reply body would fail the
  // comparison.
  service_.reply("GET", "/api/v1/projects/proj/files/content", {200, R"({"content": "<svg xmlns='http://www.w3.org/2000/svg'/>"})"});
  const auto image = open_active_note_image("pic.svg");
  ASSERT_TRUE(image) << render_app_error(image.error());
  EXPECT_EQ(testing::note_image_bytes(*image), "<svg xmlns='http://www.w3.org/2000/svg'/>");
  EXPECT_EQ(image->content_type, "image/svg+xml");
}

TEST_F(RemoteNoteImages, MissingImagesAndOtherFilesAreNotServed) {
  service_.reply("GET", "/api/v1/projects/proj/files/content", {404, R"({"detail": "not found"})"});
  EXPECT_FALSE(open_active_note_image("notes/img/missing.png"));
  // The scripted 404 would also make the next two calls fail, so the unchanged request count is
  // what proves they were refused before sending.
  const auto asked = service_.requests().size();
  EXPECT_FALSE(open_active_note_image("notes/plan.md"));
  EXPECT_FALSE(open_active_note_image("../other/x.png"));
  EXPECT_EQ(service_.requests().size(), asked) << "a refused path was asked of the service";
}

}  // namespace
}  // namespace brenlo
