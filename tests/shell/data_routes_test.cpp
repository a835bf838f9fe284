// Routes of the application's origin answered by the back end: only the windows a route names may
// use it, and only paths under its prefix reach it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/data_routes.h"

namespace brenlo::shell {
namespace {

TEST(DataRoutes, ServesItsOwnWindowsAndRefusesTheOthers) {
  std::string seen;
  add_data_route({"/test-route/", "viewer-", [&seen](std::string_view rest, DataAnswer answer) {
                    seen = std::string(rest);
                    answer({200, "application/pdf", "bytes"});
                  }});
  std::optional<DataReply> reply;
  const auto keep = [&reply](DataReply answered) { reply = std::move(answered); };

  EXPECT_TRUE(serve_data_route("/test-route/42", "viewer-42", keep));
  EXPECT_EQ(seen, "42");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "bytes");

  seen.clear();
  reply.reset();
  EXPECT_TRUE(serve_data_route("/test-route/42", "main", keep));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 403);
  EXPECT_TRUE(seen.empty());

  reply.reset();
  EXPECT_FALSE(serve_data_route("/index.html", "viewer-42", keep));
  EXPECT_FALSE(serve_data_route("/test-route", "viewer-42", keep));
  EXPECT_FALSE(reply);
}

}  // namespace
}  // namespace brenlo::shell
