/*
 * Fetches a project's knowledge graph from an in-process HTTP double and checks what is returned,
 * cached and refused. Each test programs the double, builds a config that points at it and calls
 * remote_knowledge_graph. With true as second argument a failing service is reported even if a
 * cached graph exists; with false the cached graph answers, and the service's error comes through
 * when there is none. A test that relies on the cache must therefore fetch successfully first. The
 * later tests look at the cache file itself, at the size bound and at the memory a fetch takes.
 */
#include "commands/remote_graph.h"

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "remote/remote_client.h"
#include "support/call_command.h"
#include "support/peak_memory.h"
#include "support/remote_double.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::RemoteDouble;

// The path the double is asked for when the project ID is team/alpha, the default of config_for.
constexpr const char* kGraphPath = "/api/v1/projects/team/alpha/knowledgegraph";

class RemoteGraph : public ::testing::Test {
 protected:
  AppConfig config_for(const std::string& base_url, const std::string& project = "team/alpha") {
    AppConfig config;
    config.remote.base_url = base_url;
    config.remote.project_id = project;
    config.remote.timeout_ms = 3000;
    return config;
  }
  // Folds both outcomes into one string, so that one comparison covers them. The "<ok: " wrapper
  // keeps a returned graph from being taken for an error text.
  static std::string error_of(const Result<std::string>& result) {
    return result ? "<ok: " + *result + ">" : render_app_error(result.error());
  }

  testing::IsolatedHome home_;
  RemoteDouble service_;
};

TEST_F(RemoteGraph, FetchedGraphIsCachedAndAnswersWhenTheServiceFails) {
  // The smallest shape the failure cases below leave valid: files is an array and graph is an
  // object.
  const std::string graph = R"({"root":"r","files":[],"graph":{"nodes":[]}})";
  service_.reply("GET", kGraphPath, {200, graph});
  const AppConfig config = config_for(service_.base_url());
  EXPECT_EQ(error_of(remote_knowledge_graph(config, true)), "<ok: " + graph + ">");

  // An empty failure marks the case whose message ends in the parser's own words, so just its
  // start is checked. The last two bodies are valid JSON with the wrong type for files or graph.
  const struct {
    int status;
    std::string body;
    std::string failure;
  } failures[] = {
      {500, R"({"detail":"down"})", "内部错误：远程请求失败（500）：down"},
      {200, "not json", ""},
      {200, R"({"files":{},"graph":{}})", "内部错误：知识图谱响应缺少 files 数组"},
      {200, R"({"files":[],"graph":[]})", "内部错误：知识图谱响应缺少 graph 对象"},
  };
  for (const auto& failure : failures) {
    service_.reply("GET", kGraphPath, {failure.status, failure.body});
    // Asked before the refresh, so from the second round on this also shows that the failed
    // refresh of the round before left the cached graph intact.
    EXPECT_EQ(error_of(remote_knowledge_graph(config, false)), "<ok: " + graph + ">") << failure.body;
    const std::string refreshed = error_of(remote_knowledge_graph(config, true));
    if (failure.failure.empty()) {
      EXPECT_TRUE(refreshed.starts_with("内部错误：知识图谱响应不是合法 JSON：")) << refreshed;
    } else {
      EXPECT_EQ(refreshed, failure.failure);
    }
  }
}

TEST_F(RemoteGraph, CachesAreKeptApartByServiceAndProject) {
  service_.reply("GET", kGraphPath, {200, R"({"files":[],"graph":{"of":"alpha"}})"});
  ASSERT_TRUE(remote_knowledge_graph(config_for(service_.base_url()), true));

  // Another project with the same segment, and the same project on another service: no cache.
  const std::string down = testing::closed_port_url();
  const std::string refused = "内部错误：无法连接远程服务，请确认服务已启动且地址端口可访问";
  // Both calls allow a cached answer, so the connection error proves that no cache was found for
  // them. Cleaning alone would turn team/alpha into the same segment as team_alpha.
  EXPECT_EQ(error_of(remote_knowledge_graph(config_for(down, "team_alpha"), false)), refused);
  EXPECT_EQ(error_of(remote_knowledge_graph(config_for(down), false)), refused);

  const auto a = graph_cache_path("s", "团队");
  const auto b = graph_cache_path("s", "___");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  // Characters are replaced, not bytes: the two characters of the first name are six bytes in
  // UTF-8 but become two underscores, followed by the dash before the distinguishing suffix.
  EXPECT_TRUE(a->parent_path().filename().string().starts_with("__-")) << *a;
  // A name of 100 characters is cut to 64; the 65th character of the folder name is the dash
  // before the suffix.
  EXPECT_EQ(graph_cache_path("s", std::string(100, 'x'))->parent_path().filename().string().substr(0, 65),
            std::string(64, 'x') + "-");
}

TEST_F(RemoteGraph, TheCacheHoldsTheReplyAsItCameAndNothingBeyondTheBound) {
  // Deeply nested small arrays: a form that an indented rewrite would blow up a hundredfold.
  std::string nested;
  for (int i = 0; i < 20000; ++i) nested += "[[[[[[[[1]]]]]]]],";
  // Each repeated element ends in a comma, so the 0 after them is what keeps the array valid JSON.
  const std::string graph = R"({"files":[)" + nested + R"(0],"graph":{"k":[[[[2]]]]}})";
  service_.reply("GET", kGraphPath, {200, graph});
  const AppConfig config = config_for(service_.base_url());
  ASSERT_TRUE(remote_knowledge_graph(config, true));
  // The cache is filed under the base URL as join_remote_url gives it with an empty path, so the
  // test has to build its key in the same way to find the file.
  const auto cache = graph_cache_path(join_remote_url(config.remote.base_url, ""), "team/alpha");
  ASSERT_TRUE(cache);
  std::string cached;
  // read_file returns an error value, so false means that the file was read.
  ASSERT_FALSE(read_file(*cache, cached));
  EXPECT_EQ(cached, graph);

  // A reply beyond the bound is refused whole and leaves the cached graph answering.
  service_.set_control("/api/v1/projects/team/alpha/", [](const httplib::Request&, httplib::Response& response) {
    // Announces one byte more than the bound allows. The content is produced piece by piece, so
    // the test does not hold a body of that size.
    response.set_content_provider(kMaxGraphBytes + 1, "application/json",
                                  [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    static const std::string block(1 << 16, ' ');
                                    if (offset == 0) return sink.write("{", 1);
                                    // The sink must not get more than the announced length, so the
                                    // last block is cut to what remains.
                                    return sink.write(block.data(), std::min(length, block.size()));
                                  });
  });
  EXPECT_EQ(error_of(remote_knowledge_graph(config, true)),
            "内部错误：读取响应失败：响应超过 " + std::to_string(kMaxGraphBytes) + " 字节上限");
  EXPECT_EQ(error_of(remote_knowledge_graph(config, false)), "<ok: " + parse_json(graph)->dump() + ">");
  // Emptied first, so that the text of the earlier read cannot pass for the content read now.
  cached.clear();
  ASSERT_FALSE(read_file(*cache, cached));
  EXPECT_EQ(cached, graph);
}

// A graph near the bound is turned into its reply without ever being held as a parsed value,
// which would take twenty times its size.
TEST_F(RemoteGraph, ALargeGraphCostsAFewTimesItsSize) {
  std::string nodes;
  while (nodes.size() < (1 << 16)) nodes += R"({"id":"n","x":1.25,"tags":["a","b"],"p":{"q":null}},)";
  const std::string head = R"({"files":[)";
  const std::string tail = R"(0],"graph":{"nodes":[]}})";
  // One object is 52 bytes and the loop stops at 1261 of them, 65572 bytes. 24 MiB divided by that
  // gives 383 whole blocks, so the total is computed from the blocks and not taken as 24 MiB.
  const std::size_t blocks = (std::size_t{24} << 20) / nodes.size();
  const std::size_t total = head.size() + blocks * nodes.size() + tail.size();
  service_.set_control("/api/v1/projects/team/alpha/", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(total, "application/json",
                                  [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    // The offset alone decides which piece comes next: head at 0,
                                    // tail when just its length remains, a block of nodes
                                    // otherwise. This works because pieces are written whole, so
                                    // the offset lands exactly on the start of the tail.
                                    if (offset == 0) return sink.write(head.data(), head.size());
                                    if (offset == total - tail.size()) return sink.write(tail.data(), tail.size());
                                    return sink.write(nodes.data(), nodes.size());
                                  });
  });
  const AppConfig config = config_for(service_.base_url());
  // The peak is reset before the starting size is read, or an earlier peak of the process would
  // count as growth. The double runs in this process too, which is why it streams one small block
  // repeatedly.
  ASSERT_TRUE(testing::reset_peak_resident());
  const std::uint64_t before = testing::resident_bytes();
  const auto graph = remote_knowledge_graph(config, true);
  const std::uint64_t peak = testing::peak_resident_bytes();
  ASSERT_TRUE(graph) << render_app_error(graph.error());
  EXPECT_EQ(graph->size(), total);  // the reply was compact already
  EXPECT_TRUE(graph->ends_with(tail));
  // The total is about 24 MiB, so the growth must stay below about 96 MiB; a parsed value would go
  // far past that.
  EXPECT_LT(peak - before, total * 4) << "peak grew by " << (peak - before) / (1 << 20) << " MiB";
}

TEST_F(RemoteGraph, MissingProjectIsRefusedFirst) {
  // No reply is programmed here, so the message about the setting shows that the ID is checked
  // before the service's answer could matter.
  EXPECT_EQ(error_of(remote_knowledge_graph(config_for(service_.base_url(), ""), false)),
            "参数不合法：未配置远程项目 ID");
}

}  // namespace
}  // namespace brenlo
