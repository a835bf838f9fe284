// Routes of the application's origin answered by the back end: only the windows a route names may
// use it, only paths under its prefix reach it, and a document is answered in the byte range asked
// as soon as it holds the bytes that range reaches.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/data_routes.h"

namespace brenlo::shell {
namespace {

std::string header_of(const DataReply& reply, std::string_view name) {
  for (const auto& [key, value] : reply.headers) {
    if (key == name) return value;
  }
  return "(none)";
}

TEST(DataRoutes, ServesItsOwnWindowsAndRefusesTheOthers) {
  std::optional<DataRequest> seen;
  std::vector<std::string> gone;
  std::vector<std::string> opened;
  add_data_route({"/test-route/", labels_matching({"viewer-*"}),
                  [&seen](DataRequest request, DataAnswer answer) {
                    seen = std::move(request);
                    answer({200, "application/pdf", "bytes", {}});
                  },
                  [&gone](std::string_view label) { gone.emplace_back(label); },
                  [&opened](std::string_view label) { opened.emplace_back(label); }});
  std::optional<DataReply> reply;
  const auto keep = [&reply](DataReply answered) { reply = std::move(answered); };

  EXPECT_TRUE(serve_data_route("/test-route/42", "viewer-42", "bytes=0-9", keep));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->rest, "42");
  EXPECT_EQ(seen->caller_label, "viewer-42");
  EXPECT_EQ(seen->range, "bytes=0-9");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body.bytes(), "bytes");

  seen.reset();
  reply.reset();
  EXPECT_TRUE(serve_data_route("/test-route/42", "main", "", keep));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 403);
  EXPECT_FALSE(seen);

  reply.reset();
  EXPECT_FALSE(serve_data_route("/index.html", "viewer-42", "", keep));
  EXPECT_FALSE(serve_data_route("/test-route", "viewer-42", "", keep));
  EXPECT_FALSE(reply);

  // Only the routes of the window's kind hear that it was created, and that it has gone.
  open_data_of_window("main");
  open_data_of_window("viewer-42");
  EXPECT_EQ(opened, std::vector<std::string>{"viewer-42"});
  forget_data_of_window("main");
  forget_data_of_window("viewer-42");
  EXPECT_EQ(gone, std::vector<std::string>{"viewer-42"});
}

// Within `whole`'s memory: a reply that shares the document rather than copying it.
bool lies_within(std::string_view part, std::string_view whole) {
  return std::less_equal<>()(whole.data(), part.data()) &&
         std::less_equal<>()(part.data() + part.size(), whole.data() + whole.size());
}

// The document is a sealed memory file, as a window's downloaded one: every reply's bytes are the
// file's own, and only a reply of every byte can hand the file itself to a page.
TEST(DataRoutes, AnswersTheByteRangeAsked) {
  const std::string bytes("0123456789", 10);
  const auto file = std::make_shared<const MemoryFile>(*sealed_memory("test", bytes));
  const ReplyBody document(file);
  struct Case {
    std::string range;
    int status;
    std::string body;
    std::string content_range;
    std::uint64_t bytes_read;  // how far into the document the reply reaches
  };
  const std::vector<Case> cases = {
      {"", 200, bytes, "(none)", 10},
      {"bytes=0-3", 206, "0123", "bytes 0-3/10", 4},
      {"bytes=4-4", 206, "4", "bytes 4-4/10", 5},
      {"bytes=7-", 206, "789", "bytes 7-9/10", 10},
      {"bytes=8-400", 206, "89", "bytes 8-9/10", 10},  // a last position past the end stops at the end
      {"bytes=-3", 206, "789", "bytes 7-9/10", 10},
      {"bytes=-30", 206, bytes, "bytes 0-9/10", 10},
      {"bytes=10-12", 416, "", "bytes */10", 0},
      {"bytes=-0", 416, "", "bytes */10", 0},
      // Forms this route does not read are answered with the whole document.
      {"bytes=0-1,4-5", 200, bytes, "(none)", 10},
      {"items=0-3", 200, bytes, "(none)", 10},
      {"bytes=5-2", 200, bytes, "(none)", 10},
      {"bytes=a-3", 200, bytes, "(none)", 10},
      {"bytes=-", 200, bytes, "(none)", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const DataReply reply = byte_range_reply(document, c.range, "application/pdf");
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body.bytes(), c.body);
    if (!c.body.empty()) {
      EXPECT_TRUE(lies_within(reply.body.bytes(), file->bytes()));
    }
    EXPECT_EQ(reply.body.whole_sealed_file().has_value(), c.body == bytes);
    EXPECT_EQ(header_of(reply, "Content-Range"), c.content_range);
    EXPECT_EQ(header_of(reply, "Accept-Ranges"), "bytes");
    EXPECT_EQ(range_reply_end(c.range, bytes.size()), c.bytes_read);
  }
  const DataReply empty = byte_range_reply("", "bytes=0-3", "application/pdf");
  EXPECT_EQ(empty.status, 416);
  EXPECT_EQ(header_of(empty, "Content-Range"), "bytes */0");
}

}  // namespace
}  // namespace brenlo::shell
