#include "commands/remote_graph.h"

#include <gtest/gtest.h>

#include "support/call_command.h"
#include "support/remote_double.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::RemoteDouble;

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
  static std::string error_of(const Result<Json>& result) {
    return result ? "<ok: " + result->dump() + ">" : render_app_error(result.error());
  }

  testing::IsolatedHome home_;
  RemoteDouble service_;
};

TEST_F(RemoteGraph, FetchedGraphIsCachedAndAnswersWhenTheServiceFails) {
  const std::string graph = R"({"root":"r","files":[],"graph":{"nodes":[]}})";
  service_.reply("GET", kGraphPath, {200, graph});
  const AppConfig config = config_for(service_.base_url());
  EXPECT_EQ(error_of(remote_knowledge_graph(config, true)), "<ok: " + graph + ">");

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
  EXPECT_EQ(error_of(remote_knowledge_graph(config_for(down, "team_alpha"), false)), refused);
  EXPECT_EQ(error_of(remote_knowledge_graph(config_for(down), false)), refused);

  const auto a = graph_cache_path("s", "团队");
  const auto b = graph_cache_path("s", "___");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(a->parent_path().filename().string().starts_with("__-")) << *a;
  EXPECT_EQ(graph_cache_path("s", std::string(100, 'x'))->parent_path().filename().string().substr(0, 65),
            std::string(64, 'x') + "-");
}

TEST_F(RemoteGraph, MissingProjectIsRefusedFirst) {
  EXPECT_EQ(error_of(remote_knowledge_graph(config_for(service_.base_url(), ""), false)),
            "参数不合法：未配置远程项目 ID");
}

}  // namespace
}  // namespace brenlo
