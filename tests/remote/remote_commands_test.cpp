#include <gtest/gtest.h>

#include <filesystem>

#include "commands/drafts.h"
#include "config/app_config.h"
#include "support/call_command.h"
#include "support/peak_memory.h"
#include "support/remote_double.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::DoubleReply;
using testing::RemoteDouble;

class RemoteCommands : public ::testing::Test {
 protected:
  void configure(const std::string& base_url, std::optional<std::string> project = "proj") {
    AppConfig config;
    config.remote.base_url = base_url;
    config.remote.project_id = std::move(project);
    config.remote.token = "secret-token";
    config.remote.timeout_ms = 3000;
    ASSERT_TRUE(save_app_config(config).has_value());
  }

  testing::Answer call(const std::string& name, Json payload = Json::object()) {
    return testing::call_bound_command(app_, name, std::move(payload));
  }

  std::vector<std::string> listed_paths(const std::string& command) {
    const auto answer = call(command, {{"limit", 5}});
    EXPECT_TRUE(answer.ok) << answer.error_text();
    std::vector<std::string> paths;
    for (const Json& entry : answer.value) paths.push_back(entry["path"].get<std::string>() + "|" +
                                                           entry["relative_path"].get<std::string>());
    return paths;
  }

  testing::IsolatedHome home_;
  AppContext app_;
  RemoteDouble service_;
};

TEST_F(RemoteCommands, ListingsAcceptEveryReplyForm) {
  configure(service_.base_url());
  const std::string items = R"(["a/x.md", {"relative_path": "a/b.md", "size": 10.5}, {"path": 3}, "m.KM", "README"])";
  const std::vector<std::string> expected = {"a/x.md|a/x.md", "a/b.md|a/b.md"};
  for (const std::string& body : {items, R"({"files":)" + items + "}", R"({"items":)" + items + "}",
                                  R"({"data":)" + items + "}"}) {
    service_.reply("GET", "/api/v1/projects/proj/files", {200, body});
    EXPECT_EQ(listed_paths("remote_list_files"), expected) << body;
  }
  service_.reply("GET", "/api/v1/projects/proj/files", {200, R"({"files": 1, "data": ["a.md"]})"});
  EXPECT_TRUE(listed_paths("remote_list_files").empty());
  service_.reply("GET", "/api/v1/projects/proj/files", {200, "not json"});
  EXPECT_TRUE(listed_paths("remote_list_files").empty());

  const auto request = service_.last_request();
  const std::vector<std::pair<std::string, std::string>> query = {{"recursive", "true"}, {"maxFiles", "5"}};
  EXPECT_EQ(request.query, query);
  EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");
}

TEST_F(RemoteCommands, TreeListingsAreFlattened) {
  configure(service_.base_url());
  service_.reply("GET", "/api/v1/projects/proj/files", {200, R"({"lData": {"directory": true, "filename": "root",
      "childs": [
        {"filename": "a.md", "filepath": " /pages/proj/notes/a.md ", "filesize": "1.5 MB", "filetime": " t1 "},
        {"filename": "b.md", "filepath": "", "fileUrl": "u/b.md", "filesize": "12KB"},
        {"filename": "Map.KM", "filepath": "maps/Map.KM", "filesize": "12 kb"},
        [false, "README", "README"],
        [false, "c.txt", "c.txt", null, "300"]]},
      "files": ["ignored.md"]})"});
  const auto notes = call("remote_list_files");
  ASSERT_TRUE(notes.ok) << notes.error_text();
  ASSERT_EQ(notes.value.size(), 3u);
  EXPECT_EQ(notes.value[0].dump(), R"({"name":"a.md","path":"/pages/proj/notes/a.md","relative_path":"notes/a.md","size":1572864,"modified_at":"t1"})");
  EXPECT_EQ(notes.value[1]["path"], "u/b.md");
  EXPECT_EQ(notes.value[1]["size"], 0);
  EXPECT_EQ(notes.value[2]["size"], 300);
  const auto maps = call("remote_list_km_files");
  ASSERT_TRUE(maps.ok) << maps.error_text();
  ASSERT_EQ(maps.value.size(), 1u);
  EXPECT_EQ(maps.value[0]["size"], 12288);

  // A tree with a wrongly typed member is unreadable: the array members are read instead.
  service_.reply("GET", "/api/v1/projects/proj/files",
                 {200, R"({"lData": {"filename": "a.md", "filepath": "a.md", "filesize": 12}, "files": ["z.md"]})"});
  EXPECT_EQ(listed_paths("remote_list_files"), std::vector<std::string>{"z.md|z.md"});
}

// The reply is read as it is parsed: the forms must still be told apart as the whole parsed value
// would tell them (the precedence of the lists does not depend on their order in the text, and a
// member named twice counts with its last value).
TEST_F(RemoteCommands, ListingFormsAreReadAsTheWholeReplyWouldBe) {
  configure(service_.base_url());
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> paths;
  } cases[] = {
      {"files before data whatever the order", R"({"data":["d.md"],"items":["i.md"],"files":["f.md"]})", {"f.md"}},
      {"items before data", R"({"data":["d.md"],"items":["i.md"]})", {"i.md"}},
      {"the last of a repeated list", R"({"files":["a.md"],"files":["b.md"]})", {"b.md"}},
      {"a list that is no array lists nothing", R"({"files":{"x":["a.md"]},"data":["d.md"]})", {}},
      {"items built whole, nested members skipped",
       R"([{"path":"p/a.md","meta":{"deep":[{"path":"no.md"}]},"size":3},{"name":"n.md","path":"x"}])",
       {"p/a.md", "x"}},
      {"unknown members around the lists", R"({"meta":{"files":["no.md"]},"files":[["no.md"]],"x":[1,{}]})", {}},
      {"nested folders in order, a file's own children unused",
       R"({"lData":{"directory":true,"childs":[{"directory":true,"childs":[{"filename":"1.md","filepath":"1.md"}]},
           {"filename":"2.md","filepath":"2.md","childs":[{"filename":"no.md","filepath":"no.md"}]},
           [true,"f","f",null,null,null,[[false,"3.md","3.md"]]]]}})",
       {"1.md", "2.md", "3.md"}},
      {"unknown node members skipped whole",
       R"({"lData":{"directory":true,"extra":{"childs":1},"childs":[{"filename":"a.md","filepath":"a.md","x":[[1]]}]}})",
       {"a.md"}},
      {"the last of repeated child lists",
       R"({"lData":{"directory":true,"childs":[{"filename":"a.md","filepath":"a.md"}],"childs":[{"filename":"b.md","filepath":"b.md"}]}})",
       {"b.md"}},
      {"a node of eight members breaks the tree",
       R"({"lData":[true,"r","r",null,null,null,[],1],"files":["f.md"]})", {"f.md"}},
      {"a child that is no node breaks the tree",
       R"({"lData":{"directory":true,"childs":["a.md"]},"files":["f.md"]})", {"f.md"}},
      {"a tree that is no node", R"({"lData":"a.md","files":["f.md"]})", {"f.md"}},
      {"the last tree counts", R"({"lData":{"filename":"a.md","filepath":"a.md"},"lData":5,"items":["i.md"]})",
       {"i.md"}},
      {"a tree wins over the lists", R"({"files":["f.md"],"lData":{"directory":true}})", {}},
  };
  for (const auto& c : cases) {
    service_.reply("GET", "/api/v1/projects/proj/files", {200, c.body});
    const auto answer = call("remote_list_files");
    ASSERT_TRUE(answer.ok) << c.name << ": " << answer.error_text();
    std::vector<std::string> paths;
    for (const Json& entry : answer.value) paths.push_back(entry["path"].get<std::string>());
    EXPECT_EQ(paths, c.paths) << c.name;
  }
}

// A listing of many files costs a few times its text, not the twenty times of a parsed value.
TEST_F(RemoteCommands, ALargeListingCostsAFewTimesItsSize) {
  configure(service_.base_url());
  std::string body = "[";
  for (int i = 0; body.size() < (std::size_t{24} << 20); ++i) {
    body += R"({"path":"notes/folder-)" + std::to_string(i % 100) + "/note-" + std::to_string(i) +
            R"(.md","size":)" + std::to_string(i) + R"(,"modified_at":"2026-01-01T00:00:00Z"},)";
  }
  body += R"("last.md"])";
  // Served from the test's own copy, so that only the program's memory counts.
  service_.set_control("/api/v1/projects/proj/", [&body](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(body.size(), "application/json",
                                  [&body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    return sink.write(body.data() + offset, std::min(length, body.size() - offset));
                                  });
  });
  ASSERT_TRUE(testing::reset_peak_resident());
  const std::uint64_t before = testing::resident_bytes();
  const auto reply = testing::call_command_reply(app_, "remote_list_files");
  const std::uint64_t peak = testing::peak_resident_bytes();
  ASSERT_TRUE(reply && reply->ok);
  EXPECT_GT(reply->json.size(), body.size());
  EXPECT_LT(peak - before, body.size() * 4) << "peak grew by " << (peak - before) / (1 << 20) << " MiB";
}

TEST_F(RemoteCommands, ReadAndWrite) {
  configure(service_.base_url());
  service_.reply("GET", "/api/v1/projects/proj/files/content", {200, R"({"content": "# 你好"})"});
  const auto read = call("remote_read_file", {{"path", "notes/a b.md"}});
  ASSERT_TRUE(read.ok) << read.error_text();
  EXPECT_EQ(read.value.dump(), R"({"path":"notes/a b.md","name":"a b.md","content":"# 你好","size":8,"modified_at":null})");
  EXPECT_EQ(service_.last_request().raw_query, "path=notes%2Fa+b.md");

  service_.reply("GET", "/api/v1/projects/proj/files/content", {200, R"({"content": null, "text": "t"})"});
  EXPECT_EQ(call("remote_read_file", {{"path", "a.md"}}).value["content"], R"({"content": null, "text": "t"})");

  service_.reply("PATCH", "/api/v1/projects/proj/files/content", {200, R"({"version": "7"})"});
  const auto written = call("remote_write_file", {{"path", "a.md"}, {"content", "新"}});
  ASSERT_TRUE(written.ok) << written.error_text();
  EXPECT_EQ(written.value["rev"], "7");
  EXPECT_EQ(written.value["size"], 3);
  EXPECT_EQ(service_.last_request().body, R"({"path":"a.md","content":"新"})");
  service_.reply("PATCH", "/api/v1/projects/proj/files/content", {200, R"({"rev": 7})"});
  EXPECT_TRUE(call("remote_write_file", {{"path", "a.md"}, {"content", "x"}}).value["rev"].is_null());

  service_.reply("GET", "/api/v1/projects/proj/files/content", {404, R"({"detail": "gone"})"});
  const auto missing = call("remote_read_file", {{"path", "notes/none.md"}});
  EXPECT_EQ(missing.error_text(), "内部错误：远程资源不存在：notes/none.md");
}

TEST_F(RemoteCommands, ConnectionCheck) {
  configure(service_.base_url(), std::nullopt);
  service_.reply("GET", "/api/v1/health", {200, "{}"});
  auto check = call("check_remote_connection");
  ASSERT_TRUE(check.ok);
  EXPECT_EQ(check.value["ok"], true);
  EXPECT_EQ(check.value["message"], "远程服务已连接");

  configure(testing::closed_port_url());
  check = call("check_remote_connection");
  ASSERT_TRUE(check.ok);
  EXPECT_EQ(check.value["ok"], false);
  EXPECT_EQ(check.value["message"], "内部错误：无法连接远程服务，请确认服务已启动且地址端口可访问");
}

TEST_F(RemoteCommands, ListingWithoutProjectIsRefused) {
  configure(service_.base_url(), std::nullopt);
  EXPECT_EQ(call("remote_list_files").error_text(), "参数不合法：未配置远程项目 ID");
}

TEST_F(RemoteCommands, DraftsSyncToTheirOwnServiceAndDisappear) {
  configure(testing::closed_port_url());
  const auto saved = call("save_offline_draft", {{"path", "notes/a.md"}, {"content", "draft text"}});
  ASSERT_TRUE(saved.ok) << saved.error_text();
  const std::string id = saved.value["id"].get<std::string>();

  auto synced = call("sync_offline_draft", {{"id", id}});
  ASSERT_TRUE(synced.ok) << synced.error_text();
  EXPECT_EQ(synced.value["synced"], false);
  EXPECT_EQ(synced.value["message"], "内部错误：无法连接远程服务，请确认服务已启动且地址端口可访问");
  EXPECT_EQ(call("list_offline_drafts").value.size(), 1u);

  // The active service changed: the draft is not sent to it, with or without the token.
  configure(service_.base_url());
  synced = call("sync_offline_draft", {{"id", id}});
  EXPECT_EQ(synced.value["synced"], false);
  EXPECT_TRUE(service_.requests().empty());

  // A draft saved against this service syncs to it and is removed.
  const auto second = call("save_offline_draft", {{"path", "notes/b.md"}, {"content", "b"}});
  service_.reply("PATCH", "/api/v1/projects/proj/files/content", {200, "{}"});
  synced = call("sync_offline_draft", {{"id", second.value["id"]}});
  EXPECT_EQ(synced.value["synced"], true);
  EXPECT_EQ(synced.value["message"], "已同步到 notes/b.md");
  EXPECT_EQ(service_.last_request().body, R"({"path":"notes/b.md","content":"b"})");
  EXPECT_EQ(call("list_offline_drafts").value.size(), 1u);

  EXPECT_TRUE(call("discard_offline_draft", {{"id", id}}).ok);
  EXPECT_TRUE(call("list_offline_drafts").value.empty());
  EXPECT_EQ(call("discard_offline_draft", {{"id", id}}).error_text().rfind("内部错误：删除草稿失败：", 0), 0u);
  for (const char* bad : {"xyz", "12345678901234567"}) {
    EXPECT_EQ(call("sync_offline_draft", {{"id", bad}}).error_text(), "参数不合法：草稿 ID 不合法");
    EXPECT_EQ(call("discard_offline_draft", {{"id", bad}}).error_text(), "参数不合法：草稿 ID 不合法");
  }
  EXPECT_EQ(call("sync_offline_draft", {{"id", "abc"}}).error_text(), "参数不合法：草稿不存在：abc");
}

TEST(DraftIds, ColonsInTheProjectNoLongerCollide) {
  EXPECT_NE(draft_id("a:b", "c"), draft_id("a", "b:c"));
  EXPECT_NE(draft_id("a\\", ":b"), draft_id("a\\:", "b"));
  EXPECT_EQ(draft_id("p1", "notes/x:y.md"), draft_id("p1", "notes/x:y.md"));
}

}  // namespace
}  // namespace brenlo
