/*
 * Calls the program's commands by name with JSON payloads while a scripted double plays the remote
 * service. A configuration is saved before the remote commands run, since address, project and
 * token are taken from there. The tests then script replies, call a command and compare its JSON
 * answer and the recorded requests. Listings get the closest look, because several reply forms
 * must lead to the same entries. Drafts and caches live in the isolated home, so they outlast a
 * change of configuration within a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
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
  // Replaces the whole saved configuration, so a test can call it again to switch to another
  // service midway. The default project matches the "proj" in the scripted paths, and nullopt
  // leaves the project unset.
  void configure(const std::string& base_url, std::optional<std::string> project = "proj") {
    AppConfig config;
    config.remote.base_url = base_url;
    config.remote.project_id = std::move(project);
    config.remote.token = "secret-token";
    config.remote.timeout_ms = 3000;
    ASSERT_TRUE(save_app_config(config).has_value());
  }

  // The answer's ok says whether the command itself succeeded. A command may still report a failed
  // operation inside its value, as the connection check and draft sync do.
  testing::Answer call(const std::string& name, Json payload = Json::object()) {
    return testing::call_bound_command(app_, name, std::move(payload));
  }

  // Joins path and relative_path with a bar so that one comparison covers both, in listing order.
  // A failed command is recorded without stopping, since a fatal assertion needs a function
  // returning void.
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
  // Two of the five entries survive. The numeric path is skipped without spoiling the rest, and
  // m.KM and README are no notes by their names.
  const std::string items = R"(["a/x.md", {"relative_path": "a/b.md", "size": 10.5}, {"path": 3}, "m.KM", "README"])";
  const std::vector<std::string> expected = {"a/x.md|a/x.md", "a/b.md|a/b.md"};
  for (const std::string& body : {items, R"({"files":)" + items + "}", R"({"items":)" + items + "}",
                                  R"({"data":)" + items + "}"}) {
    service_.reply("GET", "/api/v1/projects/proj/files", {200, body});
    EXPECT_EQ(listed_paths("remote_list_files"), expected) << body;
  }
  // A files member of the wrong type still takes precedence: the listing is empty and data is not
  // consulted.
  service_.reply("GET", "/api/v1/projects/proj/files", {200, R"({"files": 1, "data": ["a.md"]})"});
  EXPECT_TRUE(listed_paths("remote_list_files").empty());
  // Text that is not JSON also counts as an empty listing, not as a failed command.
  service_.reply("GET", "/api/v1/projects/proj/files", {200, "not json"});
  EXPECT_TRUE(listed_paths("remote_list_files").empty());

  // This is the request of the last listing above. The limit of 5 passed by listed_paths travels
  // as maxFiles.
  const auto request = service_.last_request();
  const std::vector<std::pair<std::string, std::string>> query = {{"recursive", "true"}, {"maxFiles", "5"}};
  EXPECT_EQ(request.query, query);
  EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");
}

TEST_F(RemoteCommands, TreeListingsAreFlattened) {
  configure(service_.base_url());
  // The nodes come both as objects and as arrays whose values are told apart by position: name
  // second, path third, size fifth. The files member beside the tree is there to show that it is
  // not read.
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
  // The three are a.md, b.md and c.txt. Map.KM belongs to the other listing and README to neither.
  ASSERT_EQ(notes.value.size(), 3u);
  // The path is trimmed, relative_path also loses the /pages/proj/ prefix, and 1.5 MB is 1.5 *
  // 1024 * 1024 = 1572864 bytes.
  EXPECT_EQ(notes.value[0].dump(), R"({"name":"a.md","path":"/pages/proj/notes/a.md","relative_path":"notes/a.md","size":1572864,"modified_at":"t1"})");
  // An empty filepath falls back to fileUrl.
  EXPECT_EQ(notes.value[1]["path"], "u/b.md");
  // "12KB" has no blank between number and unit and counts as 0, while "12 kb" below gives 12 *
  // 1024 = 12288.
  EXPECT_EQ(notes.value[1]["size"], 0);
  EXPECT_EQ(notes.value[2]["size"], 300);
  const auto maps = call("remote_list_km_files");
  ASSERT_TRUE(maps.ok) << maps.error_text();
  ASSERT_EQ(maps.value.size(), 1u);
  EXPECT_EQ(maps.value[0]["size"], 12288);

  // A tree with a wrongly typed member is unreadable: the array members are read instead.
  service_.reply("GET", "/api/v1/projects/proj/files",
                 {200, R"({"lData": {"filename": "a.md", "filepath": "a.md", "filesize": 12}, "files": ["z.md"]})"});
  // The number 12 where a size text is expected rejects the whole tree, so a.md is lost along with
  // its size.
  EXPECT_EQ(listed_paths("remote_list_files"), std::vector<std::string>{"z.md|z.md"});
}

// The reply is read as it is parsed: the forms must still be told apart as the whole parsed value
// would tell them (the precedence of the lists does not depend on their order in the text, and a
// member named twice counts with its last value).
TEST_F(RemoteCommands, ListingFormsAreReadAsTheWholeReplyWouldBe) {
  configure(service_.base_url());
  // Empty paths still require a successful answer. In the nested case a folder written as an array
  // keeps its children in the seventh place, which yields 3.md, while the children of the file
  // 2.md are passed over. In the case built from whole items, "x" is listed because its name,
  // n.md, decides the type.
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
    // The path is the same for each case, so the new reply takes the place of the previous one.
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
  // Entries are added until the text reaches 24 MiB. Each ends in a comma, so the plain string
  // appended after the loop is what makes the array valid.
  for (int i = 0; body.size() < (std::size_t{24} << 20); ++i) {
    body += R"({"path":"notes/folder-)" + std::to_string(i % 100) + "/note-" + std::to_string(i) +
            R"(.md","size":)" + std::to_string(i) + R"(,"modified_at":"2026-01-01T00:00:00Z"},)";
  }
  body += R"("last.md"])";
  // Served from the test's own copy, so that only the program's memory counts.
  service_.set_control("/api/v1/projects/proj/", [&body](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(body.size(), "application/json",
                                  [&body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    // The min keeps the last piece inside the body when more is
                                    // asked for than is left.
                                    return sink.write(body.data() + offset, std::min(length, body.size() - offset));
                                  });
  });
  // The peak is reset after the body is built, so building it does not count. The current size is
  // then read as the base line, and the peak is read straight after the call, before the checks
  // can allocate.
  ASSERT_TRUE(testing::reset_peak_resident());
  const std::uint64_t before = testing::resident_bytes();
  // The reply is taken as text here. Parsing it into a value, as call() does, would add the very
  // cost the test wants to exclude.
  const auto reply = testing::call_command_reply(app_, "remote_list_files");
  const std::uint64_t peak = testing::peak_resident_bytes();
  ASSERT_TRUE(reply && reply->ok);
  // Guards the memory bound below: an empty or shortened listing would stay under it without
  // proving anything. The answer is longer than the body because its entries carry more members.
  EXPECT_GT(reply->json.size(), body.size());
  // With a body of 24 MiB the bound is about 96 MiB of growth over the base line.
  EXPECT_LT(peak - before, body.size() * 4) << "peak grew by " << (peak - before) / (1 << 20) << " MiB";
}

TEST_F(RemoteCommands, ReadAndWrite) {
  configure(service_.base_url());
  service_.reply("GET", "/api/v1/projects/proj/files/content", {200, R"({"content": "# 你好"})"});
  const auto read = call("remote_read_file", {{"path", "notes/a b.md"}});
  ASSERT_TRUE(read.ok) << read.error_text();
  // Size counts UTF-8 bytes: two for "# " and three for each of the two characters make 8. The
  // name is the last path segment, and the time is null because the reply gives none.
  EXPECT_EQ(read.value.dump(), R"({"path":"notes/a b.md","name":"a b.md","content":"# 你好","size":8,"modified_at":null})");
  EXPECT_EQ(service_.last_request().raw_query, "path=notes%2Fa+b.md");

  service_.reply("GET", "/api/v1/projects/proj/files/content", {200, R"({"content": null, "text": "t"})"});
  // A null content does not count as wrapped text, so the reply is returned as it came and its
  // text member is not used instead.
  EXPECT_EQ(call("remote_read_file", {{"path", "a.md"}}).value["content"], R"({"content": null, "text": "t"})");

  service_.reply("PATCH", "/api/v1/projects/proj/files/content", {200, R"({"version": "7"})"});
  const auto written = call("remote_write_file", {{"path", "a.md"}, {"content", "新"}});
  ASSERT_TRUE(written.ok) << written.error_text();
  // The revision is taken from version when that is text. The numeric rev further down is not
  // converted and gives null.
  EXPECT_EQ(written.value["rev"], "7");
  EXPECT_EQ(written.value["size"], 3);
  // The body is compared as text, so member order and the absence of blanks are fixed too.
  EXPECT_EQ(service_.last_request().body, R"({"path":"a.md","content":"新"})");
  service_.reply("PATCH", "/api/v1/projects/proj/files/content", {200, R"({"rev": 7})"});
  EXPECT_TRUE(call("remote_write_file", {{"path", "a.md"}, {"content", "x"}}).value["rev"].is_null());

  service_.reply("GET", "/api/v1/projects/proj/files/content", {404, R"({"detail": "gone"})"});
  const auto missing = call("remote_read_file", {{"path", "notes/none.md"}});
  // The message names the path that was asked for, not the detail the service sent.
  EXPECT_EQ(missing.error_text(), "内部错误：远程资源不存在：notes/none.md");
}

TEST_F(RemoteCommands, ConnectionCheck) {
  // The health endpoint lies outside any project, so the check must work before a project is
  // chosen.
  configure(service_.base_url(), std::nullopt);
  service_.reply("GET", "/api/v1/health", {200, "{}"});
  auto check = call("check_remote_connection");
  ASSERT_TRUE(check.ok);
  EXPECT_EQ(check.value["ok"], true);
  EXPECT_EQ(check.value["message"], "远程服务已连接");

  configure(testing::closed_port_url());
  check = call("check_remote_connection");
  // An unreachable service is a result, not a command failure: the command's ok stays true while
  // the ok in its value turns false.
  ASSERT_TRUE(check.ok);
  EXPECT_EQ(check.value["ok"], false);
  EXPECT_EQ(check.value["message"], "内部错误：无法连接远程服务，请确认服务已启动且地址端口可访问");
}

TEST_F(RemoteCommands, ListingWithoutProjectIsRefused) {
  configure(service_.base_url(), std::nullopt);
  EXPECT_EQ(call("remote_list_files").error_text(), "参数不合法：未配置远程项目 ID");
}

TEST_F(RemoteCommands, DraftsSyncToTheirOwnServiceAndDisappear) {
  // A draft can be saved while its service is down. The closed port also becomes the service that
  // this draft belongs to.
  configure(testing::closed_port_url());
  const auto saved = call("save_offline_draft", {{"path", "notes/a.md"}, {"content", "draft text"}});
  ASSERT_TRUE(saved.ok) << saved.error_text();
  const std::string id = saved.value["id"].get<std::string>();

  auto synced = call("sync_offline_draft", {{"id", id}});
  ASSERT_TRUE(synced.ok) << synced.error_text();
  EXPECT_EQ(synced.value["synced"], false);
  EXPECT_EQ(synced.value["message"], "内部错误：无法连接远程服务，请确认服务已启动且地址端口可访问");
  // The draft must survive a failed sync, otherwise the text would be lost.
  EXPECT_EQ(call("list_offline_drafts").value.size(), 1u);

  // The active service changed: the draft is not sent to it, with or without the token.
  configure(service_.base_url());
  synced = call("sync_offline_draft", {{"id", id}});
  EXPECT_EQ(synced.value["synced"], false);
  // No request at all may arrive: even one without the token would hand the draft's text to the
  // wrong service.
  EXPECT_TRUE(service_.requests().empty());

  // A draft saved against this service syncs to it and is removed.
  const auto second = call("save_offline_draft", {{"path", "notes/b.md"}, {"content", "b"}});
  service_.reply("PATCH", "/api/v1/projects/proj/files/content", {200, "{}"});
  synced = call("sync_offline_draft", {{"id", second.value["id"]}});
  EXPECT_EQ(synced.value["synced"], true);
  EXPECT_EQ(synced.value["message"], "已同步到 notes/b.md");
  EXPECT_EQ(service_.last_request().body, R"({"path":"notes/b.md","content":"b"})");
  // The one left is the first draft, which still belongs to the unreachable service.
  EXPECT_EQ(call("list_offline_drafts").value.size(), 1u);

  EXPECT_TRUE(call("discard_offline_draft", {{"id", id}}).ok);
  EXPECT_TRUE(call("list_offline_drafts").value.empty());
  // Discarding the same draft twice is an error. rfind with position 0 tests for a prefix, since
  // the text after it depends on the platform.
  EXPECT_EQ(call("discard_offline_draft", {{"id", id}}).error_text().rfind("内部错误：删除草稿失败：", 0), 0u);
  // The first id has letters that are not accepted and the second is 17 digits long. Both fail on
  // their form, while "abc" below is well formed and fails only because no such draft exists.
  for (const char* bad : {"xyz", "12345678901234567"}) {
    EXPECT_EQ(call("sync_offline_draft", {{"id", bad}}).error_text(), "参数不合法：草稿 ID 不合法");
    EXPECT_EQ(call("discard_offline_draft", {{"id", bad}}).error_text(), "参数不合法：草稿 ID 不合法");
  }
  EXPECT_EQ(call("sync_offline_draft", {{"id", "abc"}}).error_text(), "参数不合法：草稿不存在：abc");
}

// The folder names below `folder`, at any depth.
std::vector<std::string> folder_names_below(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // With the error code a folder that does not exist ends the loop at once and gives an empty list
  // instead of an exception. The caller's expected count of 1 then fails cleanly.
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory()) names.push_back(it->path().filename().string());
  }
  return names;
}

TEST_F(RemoteCommands, ANamespacedProjectIdIsSavedAndReachesEveryRequestPathAsItIs) {
  const Json remote = {{"base_url", service_.base_url()}, {"project_id", "team/alpha"}, {"token", "secret-token"},
                       {"timeout_ms", 3000}, {"verify_tls", true}};
  // The configuration goes through the command instead of configure(), so the namespaced id also
  // has to pass the checks made on saving.
  const auto saved = call("set_data_source_config", {{"config", {{"mode", "online"}, {"remote", remote}}}});
  ASSERT_TRUE(saved.ok) << saved.error_text();
  ASSERT_TRUE(call("save_offline_draft", {{"path", "notes/a.md"}, {"content", "draft"}}).ok);
  // The id is needed by the sync row of the table below. Filtering by the full project id shows
  // that the draft was stored under it, and at(0) throws if the list is empty.
  const std::string draft = call("list_offline_drafts", {{"projectId", "team/alpha"}}).value.at(0)["id"];

  const std::string project = "/api/v1/projects/team/alpha";
  const struct {
    std::string command;
    Json payload;
    std::string method;
    std::string path;
    std::string reply;
  } cases[] = {
      {"remote_list_files", Json::object(), "GET", project + "/files", "[]"},
      {"remote_read_file", {{"path", "notes/a.md"}}, "GET", project + "/files/content", R"({"content": "x"})"},
      {"remote_write_file", {{"path", "notes/a.md"}, {"content", "y"}}, "PATCH", project + "/files/content", "{}"},
      {"sync_offline_draft", {{"id", draft}}, "PATCH", project + "/files/content", "{}"},
      {"remote_knowledge_graph", {{"refresh", true}}, "GET", project + "/knowledgegraph", R"({"files": [], "graph": {}})"},
      {"shared_list_tags", Json::object(), "GET", project + "/shared-files/tags", R"({"a": 1})"},
      {"shared_list_files", {{"query", {{"page", 1}, {"pageSize", 10}}}}, "POST", project + "/shared-files/query", "{}"},
      {"shared_document_bytes", {{"docId", 7}}, "GET", project + "/shared-files/document", "%PDF-1.7"},
      {"run_search", {{"query", {{"keyword", "x"}}}}, "GET", project + "/files", "[]"},
  };
  for (const auto& c : cases) {
    // Clearing the double for each row keeps a request of the previous command from satisfying the
    // checks of this one.
    service_.reset();
    service_.reply(c.method, c.path, {200, c.reply});
    const auto answer = call(c.command, c.payload);
    EXPECT_TRUE(answer.ok) << c.command << ": " << answer.error_text();
    const auto requests = service_.requests();
    ASSERT_FALSE(requests.empty()) << c.command;
    // Only the last request is compared, which leaves a command free to send others before it.
    EXPECT_EQ(requests.back().method + " " + requests.back().path, c.method + " " + c.path) << c.command;
  }

  // The id's caches lie in one folder each, named after the whole id, never in a folder per segment.
  for (const char* cache : {"cache/brenlo-online-graph", "brenlo-remote"}) {
    const auto names = folder_names_below(home_.app_dir() / cache);
    // The slash of the id turns into an underscore and more text follows the dash, so just the
    // prefix is matched. One match means that all commands sharing a cache agree on the folder.
    EXPECT_EQ(std::ranges::count_if(names, [](const std::string& name) { return name.starts_with("team_alpha-"); }), 1)
        << cache;
    EXPECT_EQ(std::ranges::count(names, "alpha"), 0) << cache;
  }
}

TEST_F(RemoteCommands, ProjectIdsThatWouldMoveTheRequestAreRefused) {
  const std::string question = "参数不合法：远程项目 ID 不能包含 ?、# 或 \\";
  const std::string empty_segment = "参数不合法：远程项目 ID 不能以 / 开头或结尾，也不能包含连续的 /";
  const std::string dot_segment = "参数不合法：远程项目 ID 不能包含 . 或 .. 段";
  // Outer blanks are trimmed before the check, so " /team " still fails for its leading slash.
  // Escapes are judged by what they stand for: "team/%2e%2E/admin" reads as "team/../admin" and
  // %3F as a question mark, while %20 and %2F are accepted. Dots matter only as a whole segment,
  // so ".alpha" and "v1..2" pass. The last id needs its length of 11 to keep the NUL and the text
  // behind it.
  const struct {
    std::string id;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"team/alpha", ""},
      {"a/b/c", ""},
      {" team/alpha ", ""},
      {"p-1_x.y", ""},
      {"team/.alpha/v1..2", ""},
      {"团队/项目", ""},
      {"/alpha", empty_segment},
      {"team/", empty_segment},
      {" /team ", empty_segment},
      {"team//alpha", empty_segment},
      {"/", empty_segment},
      {"..", dot_segment},
      {" . ", dot_segment},
      {"team/../admin", dot_segment},
      {"team/./alpha", dot_segment},
      {"team/..", dot_segment},
      {"team/%2e%2E/admin", dot_segment},
      {"team/%2E", dot_segment},
      {"team%2F..%2fadmin", dot_segment},
      {"team/alpha%3Fx=1", question},
      {"team/alpha%20beta", ""},
      {"team%2Falpha", ""},
      {"team?x=1", question},
      {"team/alpha#top", question},
      {"team\\..\\admin", question},
      {"team/al\tpha", "参数不合法：远程项目 ID不能包含控制字符（如换行、制表符或空字符）"},
      {std::string("team/\0alpha", 11), "参数不合法：远程项目 ID不能包含控制字符（如换行、制表符或空字符）"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const Json remote = {{"base_url", service_.base_url()}, {"project_id", c.id}, {"timeout_ms", 3000},
                         {"verify_tls", true}};
    // The index gives each row its own repository name, so that a repeated name cannot be the
    // cause of a refusal.
    const Json input = {{"name", "r" + std::to_string(i)}, {"kind", "remote"}, {"remote", remote}};
    // The same id goes through both commands that can store it, and they must agree on the outcome
    // and on the wording.
    for (const auto& [command, payload] :
         {std::pair{"set_data_source_config", Json{{"config", {{"mode", "online"}, {"remote", remote}}}}},
          std::pair{"create_repository", Json{{"input", input}}}}) {
      const auto answer = call(command, payload);
      // An accepted id compares as the empty string. Dumping the id as JSON keeps tabs and NUL
      // bytes readable in a failure message.
      EXPECT_EQ(answer.ok ? std::string() : answer.error_text(), c.refusal) << command << " " << Json(c.id).dump();
    }
  }
}

TEST(DraftIds, ColonsInTheProjectNoLongerCollide) {
  // Joined by a bare colon both pairs would read "a:b:c" and share one draft.
  EXPECT_NE(draft_id("a:b", "c"), draft_id("a", "b:c"));
  // Here both pairs would read a\::b when simply joined, so a backslash at the end of the project
  // must be kept apart from the separator too.
  EXPECT_NE(draft_id("a\\", ":b"), draft_id("a\\:", "b"));
  // Equal input must give an equal id, or saving the same note again would not find its earlier
  // draft.
  EXPECT_EQ(draft_id("p1", "notes/x:y.md"), draft_id("p1", "notes/x:y.md"));
}

}  // namespace
}  // namespace brenlo
