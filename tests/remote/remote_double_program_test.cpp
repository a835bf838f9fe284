// brenlo-remote-double, run as the end-to-end tests run it: a child process that prints its URL,
// is programmed and read back over HTTP under /__double/, and stops at the end of its stdin.
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "support/child_process.h"
#include "lib/json.h"
#include "support/remote_double.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;

std::string program() { return (testing::build_dir() / "brenlo-remote-double").string(); }

// A request without a reply is recorded as a test failure and gives an empty Json. A body that
// does not parse gives an empty Json too, without a failure of its own, so the caller's comparison
// has to catch it.
Json json_of(const httplib::Result& result) {
  EXPECT_TRUE(result) << "no reply";
  if (!result) return {};
  return parse_json(result->body).value_or(Json());
}

// One running program and a client for it.
class RunningDouble {
 public:
  // The port is known only from the line the child prints, so the line is read before the client
  // is made from it.
  explicit RunningDouble(std::vector<std::string> args = {}) : child_(with_program(std::move(args))) {
    url_ = child_.read_line();
    client_ = std::make_unique<httplib::Client>(url_);
  }
  const std::string& url() const { return url_; }
  httplib::Client& client() { return *client_; }
  int stop() { return child_.wait(); }  // closes its stdin

  // Takes the JSON as text and posts it unparsed, so that a test can also send a body that is not
  // JSON at all.
  httplib::Result program_replies(const std::string& json) {
    return client_->Post("/__double/replies", json, "application/json");
  }
  Json requests() { return json_of(client_->Get("/__double/requests")); }

 private:
  // Puts the program's path in front of the arguments as argv[0]. It is static because it runs in
  // the initialiser of child_, before the other members exist.
  static std::vector<std::string> with_program(std::vector<std::string> args) {
    args.insert(args.begin(), program());
    return args;
  }
  ChildProcess child_;
  std::string url_;
  std::unique_ptr<httplib::Client> client_;
};

TEST(RemoteDoubleProgram, ServesWhatWasProgrammedAndRecordsEveryRequestButItsOwn) {
  RunningDouble service;
  // The whole line has to match: loopback address and port, with no slash or line break after
  // them, because paths are appended to it later.
  ASSERT_TRUE(std::regex_match(service.url(), std::regex(R"(http://127\.0\.0\.1:\d+)"))) << service.url();
  // The second reply names neither status nor body, so the health request further down shows the
  // defaults: 200 and an empty body.
  const auto programmed = service.program_replies(R"([
    {"method": "POST", "path": "/upload", "status": 201, "body": "stored", "content_type": "text/plain"},
    {"method": "GET", "path": "/api/v1/health"}])");
  ASSERT_TRUE(programmed);
  EXPECT_EQ(programmed->status, 200);
  EXPECT_EQ(json_of(programmed), Json({{"programmed", 2}}));

  auto& client = service.client();
  const httplib::Headers headers = {{"Authorization", "Bearer t0ken"}};
  // The first part is a file with its own name and type and text beyond ASCII; the second is a
  // plain form field, whose file name and type stay empty in the record.
  const httplib::MultipartFormDataItems parts = {{"file", "# 标题", "a.md", "text/markdown"}, {"kind", "doc", "", ""}};
  // The query repeats b, escapes a blank and ends in an empty value, so a record that merged,
  // sorted or dropped parameters would show.
  const auto uploaded = client.Post("/upload?b=2&a=1%20x&b=", headers, parts);
  ASSERT_TRUE(uploaded);
  EXPECT_EQ(uploaded->status, 201);
  EXPECT_EQ(uploaded->body, "stored");
  EXPECT_EQ(uploaded->get_header_value("Content-Type"), "text/plain");
  const auto health = client.Get("/api/v1/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, "");
  // Nothing was programmed for this method and path. The answer is 404, yet the request is
  // recorded as the third one below.
  const auto unprogrammed = client.Patch("/nothing", R"({"x":1})", "application/json");
  ASSERT_TRUE(unprogrammed);
  EXPECT_EQ(unprogrammed->status, 404);

  const Json requests = service.requests();
  // Three requests remain: the upload, the health check and the PATCH. The size is asserted
  // because the lines below index into the list.
  ASSERT_EQ(requests.size(), 3u) << requests.dump();  // the control requests are not among them
  const Json& upload = requests[0];
  EXPECT_EQ(upload["method"], "POST");
  EXPECT_EQ(upload["path"], "/upload");
  EXPECT_EQ(upload["raw_query"], "b=2&a=1%20x&b=");
  // The query is a list of pairs and not an object, since b occurs twice and order counts. Here
  // "1%20x" is decoded to "1 x", while raw_query keeps the escape.
  EXPECT_EQ(upload["query"], Json::parse(R"([["b", "2"], ["a", "1 x"], ["b", ""]])"));
  const Json& sent_headers = upload["headers"];
  // Headers are recorded as [name, value] pairs, so the search is for a whole pair; other headers
  // the client adds may stand around it.
  EXPECT_NE(std::ranges::find(sent_headers, Json::array({"Authorization", "Bearer t0ken"})), sent_headers.end())
      << sent_headers.dump();
  for (const Json& header : sent_headers) EXPECT_NE(header[0], "REMOTE_ADDR");  // the server's own notes are left out
  EXPECT_EQ(upload["parts"], Json::parse(R"([
    {"name": "file", "filename": "a.md", "content_type": "text/markdown", "content": "# 标题"},
    {"name": "kind", "filename": "", "content_type": "", "content": "doc"}])"));
  EXPECT_EQ(requests[1]["path"], "/api/v1/health");
  EXPECT_EQ(requests[2]["method"], "PATCH");
  EXPECT_EQ(requests[2]["body"], R"({"x":1})");
  EXPECT_EQ(service.stop(), 0);
}

// Sends one faulty body after another to the same process, so it also shows that a refusal leaves
// the program able to answer the next request.
TEST(RemoteDoubleProgram, RefusesFaultyControlInputAndProgramsNothingOfIt) {
  RunningDouble service;
  struct Case {
    std::string body;
    std::string detail;
  };
  // Each body breaks a rule, and detail holds a part of the expected message. Entries are counted
  // from 1: a fault in the second of two is "reply 2". The numbers sit just outside their ranges,
  // 99 for a status from 100 and -1 for a delay from 0, and "get" shows that method names are
  // matched by case.
  const std::vector<Case> cases = {
      {"not json", "the replies are not JSON"},
      {"5", "expected a reply object or a list of them"},
      {R"({"path": "/ok"})", "method must be one of GET, POST, PUT, PATCH, DELETE"},
      {R"({"method": "get", "path": "/ok"})", "method must be one of"},
      {R"([{"method": "GET", "path": "/ok"}, {"method": "GET", "path": "ok"}])",
       "reply 2: path must be a text that starts with /"},
      {R"([{"method": "GET", "path": "/ok"}, 3])", "reply 2: not an object"},
      {R"({"method": "GET", "path": "/ok?x=1"})", "path must hold no query"},
      {R"({"method": "GET", "path": "/__double/requests"})", "path must not lie under /__double/"},
      {R"({"method": "GET", "path": "/ok", "status": 99})", "status must be an integer from 100 to 599"},
      {R"({"method": "GET", "path": "/ok", "status": "200"})", "status must be an integer from 100 to 599"},
      {R"({"method": "GET", "path": "/ok", "body": {"a": 1}})", "body must be a text"},
      {R"({"method": "GET", "path": "/ok", "content_type": null})", "content_type must be a text"},
      {R"({"method": "GET", "path": "/ok", "delay_ms": -1})", "delay_ms must be an integer from 0 to 60000"},
      {R"({"method": "GET", "path": "/ok", "content-type": "text/plain"})", "unknown member \"content-type\""},
  };
  for (const Case& fault : cases) {
    const auto answer = service.program_replies(fault.body);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400) << fault.body;
    // Looks for a fragment, since detail may hold just the start of the message, as "method must
    // be one of" does.
    EXPECT_NE(json_of(answer).value("detail", "").find(fault.detail), std::string::npos)
        << fault.body << " answered " << answer->body;
  }
  // The route exists but takes no GET, so the answer is 405; the unknown route after it gives 404
  // with a message that names the route, which tells it from the 404 for an unprogrammed path.
  const auto wrong_method = service.client().Get("/__double/replies");
  ASSERT_TRUE(wrong_method);
  EXPECT_EQ(wrong_method->status, 405);
  const auto unknown_route = service.client().Post("/__double/clear", "", "text/plain");
  ASSERT_TRUE(unknown_route);
  EXPECT_EQ(unknown_route->status, 404);
  EXPECT_NE(unknown_route->body.find("no control route /__double/clear"), std::string::npos);

  // The valid first reply of a refused list was not programmed either.
  const auto ok = service.client().Get("/ok");
  ASSERT_TRUE(ok);
  // Two of the refused lists began with a valid GET /ok. Had an entry been kept before the fault
  // was found, this would be 200.
  EXPECT_EQ(ok->status, 404);
}

TEST(RemoteDoubleProgram, LoadsRepliesAtStartAndForgetsEverythingOnReset) {
  testing::TempDir dir;
  const fs::path replies = dir.path() / "replies.json";
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the program starts and reads it.
  std::ofstream(replies) << R"([{"method": "GET", "path": "/api/v1/health", "body": "{\"status\":\"up\"}"}])";
  RunningDouble service({"--replies", replies.string()});
  const auto before = service.client().Get("/api/v1/health");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->status, 200);
  EXPECT_EQ(before->body, R"({"status":"up"})");
  // Only the health request counts; loading the replies from a file leaves no trace in the record.
  EXPECT_EQ(service.requests().size(), 1u);

  const auto reset = service.client().Post("/__double/reset", "", "text/plain");
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->status, 200);
  // The reset request itself is not recorded either, so the list is empty and does not hold one
  // entry.
  EXPECT_TRUE(service.requests().empty());
  const auto after = service.client().Get("/api/v1/health");
  ASSERT_TRUE(after);
  // Reset drops the replies from the start file as well and does not load them again.
  EXPECT_EQ(after->status, 404);
  EXPECT_EQ(service.stop(), 0);
}

TEST(RemoteDoubleProgram, ListensOnTheGivenPortOrExplainsWhyNot) {
  testing::TempDir dir;
  const fs::path bad_replies = dir.path() / "bad.json";
  std::ofstream(bad_replies) << R"({"method": "GET"})";
  // Holds its port for the whole test, so that the last case finds it in use.
  testing::RemoteDouble taken;
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  // Exit code 2 stands for arguments or a replies file that cannot be used, such as port 70000,
  // which is above 65535, or a reply without a path. Exit code 1 stands for a valid port that
  // cannot be listened on.
  const std::vector<Case> cases = {
      {{"--port", "x"}, 2},
      {{"--port", "70000"}, 2},
      {{"--port"}, 2},
      {{"--verbose", "1"}, 2},
      {{"--replies", (dir.path() / "missing.json").string()}, 2},
      {{"--replies", bad_replies.string()}, 2},
      {{"--port", std::to_string(taken.port())}, 1},
  };
  for (const Case& run : cases) {
    std::vector<std::string> argv = {program()};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    // These runs are expected to end by themselves, so the call can collect both exit code and
    // output.
    const auto result = testing::run_program(argv);
    EXPECT_EQ(result.exit_code, run.exit_code) << run.args.front();
    EXPECT_EQ(result.output, "") << run.args.front();  // no URL: a harness must not take it as listening
  }

  const std::string free_url = testing::closed_port_url();
  const std::string free_port = free_url.substr(free_url.rfind(':') + 1);
  RunningDouble fixed({"--port", free_port});
  EXPECT_EQ(fixed.url(), free_url);
  EXPECT_EQ(fixed.stop(), 0);
}

}  // namespace
}  // namespace brenlo
