// Whole-answer exchanges: the mock provider's canned replies, each HTTP style and the `claude`
// client answering a whole text with its tokens counted, and the connection test's replies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "llm/client/completion.h"
#include "llm/client/llm_client.h"
#include "support/call_command.h"
#include "support/language_guard.h"
#include "support/llm_double.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::read_text;
using testing::ScopedEnv;

namespace fs = std::filesystem;
using testing::LlmDouble;
using testing::LlmUsageCounts;
using testing::TempDir;

// ---- the mock's canned replies ----

TEST(LlmCompletionMock, SourceNameFromTheFirstMarkerLine) {
  const struct {
    const char* prompt;
    const char* name;
  } cases[] = {
      {"来源文件：notes/a.md\n请分析", "notes/a.md"},
      {"前言\r\n来源文件：  b.pdf \r\n正文", "b.pdf"},
      {"标题 来源文件：c.md 来源文件：d.md", "c.md 来源文件：d.md"},
      {"没有标记的正文", "未命名资料"},
      {"", "未命名资料"},
      {"来源文件：   \n来源文件：later.md", "未命名资料"},  // a later line is never looked at
      {"来源文件：\u3000全角空白\u3000", "全角空白"},
  };
  for (const auto& c : cases) EXPECT_EQ(mock_source_name(c.prompt), c.name) << c.prompt;
}

TEST(LlmCompletionMock, RepliesPerTaskAndStep) {
  const std::string analysis_json =
      R"({"title":"a.md","page_type":"concept","summary":"由 mock provider 生成的知识页面",)"
      R"("topics":["知识摄入","示例"],"links":[]})";
  const std::string page_text =
      "# a.md\n\n本页由 mock provider 生成，用于验证两步摄入链路。\n\n- 来源已登记\n- 摘要与链接待真实模型补全\n";
  const struct {
    const char* label;
    LlmTask task;
    std::vector<LlmMessage> messages;
    std::string expected;
  } cases[] = {
      {"chat", LlmTask::Chat, {{"user", "来源文件：a.md 分析"}},
       "已根据 wiki 索引回答（mock provider）。请到「设置 → 大语言模型」配置真实模型后重试。"},
      {"analysis step", LlmTask::Ingest, {{"system", "规则"}, {"user", "来源文件：a.md\n\n请分析下面的资料"}},
       analysis_json},
      {"page step", LlmTask::Ingest, {{"user", "来源文件：a.md\n\n写成页面"}}, page_text},
      {"only the last message counts", LlmTask::Ingest, {{"user", "分析"}, {"user", "来源文件：a.md"}}, page_text},
      {"no messages", LlmTask::Ingest, {}, "# 未命名资料" + page_text.substr(6)},
  };
  for (const auto& c : cases) EXPECT_EQ(mock_llm_reply(c.task, c.messages), c.expected) << c.label;
}

TEST(LlmCompletionMock, AnalysisOfANameWithQuotesIsStillJson) {
  const std::vector<LlmMessage> messages = {{"user", "来源文件：say \"hi\" \\ there.md\n分析"}};
  const std::optional<Json> analysis = parse_json(mock_llm_reply(LlmTask::Ingest, messages));
  ASSERT_TRUE(analysis);
  EXPECT_EQ((*analysis)["title"], "say \"hi\" \\ there.md");
}

// ---- whole exchanges, counted ----

class LlmCompletionExchange : public ::testing::Test {
 protected:
  LlmCompletionExchange() {
    client_.config.base_url = double_.base_url();
    client_.config.api_key = "sk-test-key";
    client_.config.model_chat = "chat-model";
    client_.config.model_ingest = "ingest-model";
    client_.config.timeout_ms = 20000;
  }

  fs::path usage_file() const { return home_.app_dir() / "token-usage.json"; }
  std::optional<Json> usage_totals() const { return parse_json(read_text(usage_file())); }

  testing::IsolatedHome home_;
  LanguageGuard chinese_{false};
  LlmDouble double_;
  LlmClient client_;
  const std::vector<LlmMessage> messages_ = {{"system", "rules"}, {"user", "来源文件：a.md\n分析"}};
};

TEST_F(LlmCompletionExchange, MockAnswersWithoutNetworkAndCountsNothing) {
  client_.config.provider = "mock";
  client_.last_usage.fill({7, 8, false});
  const Result<std::string> answer = complete_llm_call(client_, LlmTask::Ingest, messages_);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, mock_llm_reply(LlmTask::Ingest, messages_));
  EXPECT_TRUE(double_.requests().empty());
  EXPECT_FALSE(fs::exists(usage_file()));
  const CallUsage usage = take_call_usage(client_);
  EXPECT_EQ(usage.prompt_tokens + usage.completion_tokens, 0u) << "a mock reply empties the slot";
}

TEST_F(LlmCompletionExchange, EachHttpStyleAnswersTheWholeTextAndIsCounted) {
  const struct {
    const char* label;
    std::string provider;
    std::string api_mode;
    std::string body;
    std::string path;
  } cases[] = {
      {"chat completions", "custom", "chat_completions", testing::openai_json("  whole answer\n", LlmUsageCounts{30, 4}),
       "/chat/completions"},
      {"anthropic messages", "custom", "anthropic_messages",
       testing::anthropic_json({"  whole ", "answer\n"}, LlmUsageCounts{30, 4}), "/messages"},
      {"an unknown provider id goes over HTTP", "no-such-provider", "chat_completions",
       testing::openai_json("  whole answer\n", LlmUsageCounts{30, 4}), "/chat/completions"},
  };
  std::uint64_t calls = 0;
  for (const auto& c : cases) {
    client_.config.provider = c.provider;
    client_.config.api_mode = c.api_mode;
    double_.set_reply(testing::json_reply(c.body));
    const Result<std::string> answer = complete_llm_call(client_, LlmTask::Ingest, messages_);
    ASSERT_TRUE(answer) << c.label << ": " << render_app_error(answer.error());
    EXPECT_EQ(*answer, "  whole answer\n") << c.label << ": untrimmed";
    const testing::RecordedRequest request = double_.last_request();
    EXPECT_EQ(request.path, c.path) << c.label;
    const Json body = Json::parse(request.body);
    EXPECT_EQ(body["model"], "ingest-model") << c.label;
    EXPECT_EQ(body["stream"], false) << c.label;

    const CallUsage usage = take_call_usage(client_);
    EXPECT_EQ(usage.prompt_tokens, 30u) << c.label;
    EXPECT_EQ(usage.completion_tokens, 4u) << c.label;
    EXPECT_FALSE(usage.estimated) << c.label;
    const std::optional<Json> totals = usage_totals();
    ASSERT_TRUE(totals) << c.label;
    EXPECT_EQ((*totals)["by_task"]["ingest"]["calls"], ++calls) << c.label;
    EXPECT_EQ((*totals)["prompt_tokens"], 30 * calls) << c.label;
  }
}

TEST_F(LlmCompletionExchange, UnreportedUsageIsEstimated) {
  double_.set_reply(testing::json_reply(testing::openai_json("abcd")));
  const std::vector<LlmMessage> messages = {{"user", "abc"}};
  ASSERT_TRUE(complete_llm_call(client_, LlmTask::Chat, messages));
  const CallUsage usage = take_call_usage(client_);
  EXPECT_EQ(usage.prompt_tokens, 1u);
  EXPECT_EQ(usage.completion_tokens, 1u);
  EXPECT_TRUE(usage.estimated);
  EXPECT_EQ((*usage_totals())["by_task"]["chat"]["estimated_calls"], 1);
}

TEST_F(LlmCompletionExchange, TransportErrorsComeBackAsTheyAreAndCountNothing) {
  client_.last_usage.fill({7, 8, false});
  double_.set_reply(testing::json_reply(R"({"error":"overloaded"})", 503));
  const Result<std::string> answer = complete_llm_call(client_, LlmTask::Chat, messages_);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(render_app_error(answer.error()).starts_with("内部错误：模型返回 503")) << render_app_error(answer.error());
  EXPECT_FALSE(fs::exists(usage_file()));
}

// ---- the `claude` client, played by the fake on a test PATH ----


// A test PATH whose bin/ holds the fake as "claude" once install_fake_claude() was called.
class LlmCompletionCli : public LlmCompletionExchange {
 protected:
  LlmCompletionCli()
      : path_("PATH", (dir_ / "bin").string()),
        scenario_("FAKE_CLAUDE_SCENARIO", (dir_ / "scenario").string()),
        record_("FAKE_CLAUDE_RECORD", (dir_ / "record").string()) {
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "repo");
    client_.config.provider = "claude-code-cli";
  }
  void install_fake_claude() { fs::create_symlink(testing::fake_claude_program(), dir_ / "bin/claude"); }
  void play(const std::string& scenario) { dir_.write("scenario", scenario); }

  TempDir dir_;
  ScopedEnv path_;
  ScopedEnv scenario_;
  ScopedEnv record_;
};

TEST_F(LlmCompletionCli, AnswersTheWholeTextInTheWorkingFolderAndIsCounted) {
  install_fake_claude();
  play("read-stdin\n"
       R"(out {"type":"assistant","message":{"content":[{"type":"text","text":"cli answer"}]}})"
       "\n"
       R"(out {"type":"result","result":"cli answer","usage":{"input_tokens":12,"output_tokens":5}})"
       "\n");
  client_.working_dir = dir_ / "repo";
  const Result<std::string> answer = complete_llm_call(client_, LlmTask::Ingest, messages_);
  ASSERT_TRUE(answer) << render_app_error(answer.error());
  EXPECT_EQ(*answer, "cli answer");
  EXPECT_EQ(read_text(dir_ / "record.cwd"), (dir_ / "repo").string());
  const CallUsage usage = take_call_usage(client_);
  EXPECT_EQ(usage.prompt_tokens, 12u);
  EXPECT_EQ(usage.completion_tokens, 5u);
  EXPECT_EQ((*usage_totals())["by_task"]["ingest"]["completion_tokens"], 5);
}

// ---- llm_test_connection ----

class LlmCompletionConnectionTest : public LlmCompletionCli {
 protected:
  void store(const LlmConfig& llm) {
    AppConfig config;
    config.llm = llm;
    ASSERT_TRUE(save_app_config(config));
  }
  Json test_connection() {
    const auto answer = testing::call_command(app_, "llm_test_connection");
    EXPECT_TRUE(answer && answer->ok) << (answer ? answer->error_text() : "not bound");
    return answer ? answer->value : Json();
  }

  AppContext app_;
};

TEST_F(LlmCompletionConnectionTest, MockIsAvailableWithoutAnyExchange) {
  install_fake_claude();
  play("exit 9\n");
  LlmConfig llm = client_.config;
  llm.provider = "mock";
  store(llm);
  EXPECT_EQ(dump_compact(test_connection()), R"({"ok":true,"message":"mock provider 可用"})");
  EXPECT_TRUE(double_.requests().empty());
  EXPECT_FALSE(fs::exists(dir_ / "record.args")) << "no process was started";
  EXPECT_FALSE(fs::exists(usage_file()));
}

TEST_F(LlmCompletionConnectionTest, HttpReplies) {
  const std::string long_answer(200, 'k');
  const struct {
    const char* label;
    std::string base_url;
    testing::LlmDoubleReply reply;
    bool ok;
    std::string message_start;  // the whole message when ok
    bool counted;
  } cases[] = {
      {"short answer", double_.base_url(), testing::json_reply(testing::openai_json(" OK ")), true, "连接成功： OK ",
       true},
      {"long answer", double_.base_url(), testing::json_reply(testing::openai_json(long_answer)), true,
       "连接成功：" + long_answer.substr(0, 80) + "…", true},
      {"status error", double_.base_url(), testing::json_reply("{}", 401), false, "内部错误：模型返回 401", false},
      {"answer echoing the key", double_.base_url(), testing::json_reply(testing::openai_json("key sk-test-key ok")),
       true, "连接成功：key *** ok", true},
      {"error echoing the key escaped", double_.base_url(),
       testing::json_reply(R"({"error":"bad sk\u002dtest\u002Dkey"})", 401), false,
       R"(内部错误：模型返回 401 Unauthorized：{"error":"bad ***"})", false},
      {"no endpoint configured", "", testing::json_reply(testing::openai_json("OK")), false,
       "内部错误：调用模型失败：", false},
  };
  std::uint64_t counted = 0;
  for (const auto& c : cases) {
    LlmConfig llm = client_.config;
    llm.provider = "custom";
    llm.base_url = c.base_url;
    store(llm);
    double_.set_reply(c.reply);
    const Json reply = test_connection();
    EXPECT_EQ(reply["ok"], c.ok) << c.label;
    ASSERT_TRUE(reply["message"].is_string()) << c.label;
    const std::string message = reply["message"];
    EXPECT_TRUE(message.starts_with(c.message_start)) << c.label << ": " << message;
    if (c.ok) {
      EXPECT_EQ(message, c.message_start) << c.label;
    }
    if (c.counted) ++counted;
    const std::optional<Json> totals = usage_totals();
    EXPECT_EQ(totals ? (*totals)["by_task"]["chat"]["calls"].get<std::uint64_t>() : 0u, counted) << c.label;
  }
  EXPECT_EQ(Json::parse(double_.last_request().body)["messages"].dump(),
            R"([{"role":"user","content":"Reply with OK"}])");
}

TEST_F(LlmCompletionConnectionTest, ClaudeClientReplies) {
  const struct {
    const char* label;
    bool installed;
    std::string scenario;
    std::string reply;
  } cases[] = {
      {"version", true, "out  claude 2.1.0 \n",
       R"({"ok":true,"message":"Claude Code CLI 可用：claude 2.1.0"})"},
      {"only white space", true, "out    \nerr noise\n",
       R"({"ok":true,"message":"Claude Code CLI 可用：claude 可用"})"},
      {"failing", true, "out 1.0\nexit 2\n", R"({"ok":false,"message":"内部错误：claude --version 执行失败"})"},
      {"missing", false, "",
       R"({"ok":false,"message":"参数不合法：未在本机 PATH 找到 `claude` 命令。请先安装 Claude Code CLI 并确认已登录。"})"},
  };
  store(client_.config);
  for (const auto& c : cases) {
    fs::remove(dir_ / "bin/claude");
    if (c.installed) install_fake_claude();
    play(c.scenario);
    EXPECT_EQ(dump_compact(test_connection()), c.reply) << c.label;
  }
  const std::string args = read_text(dir_ / "record.args");
  EXPECT_EQ(args, std::string("--version") + '\0');
  EXPECT_TRUE(double_.requests().empty());
  EXPECT_FALSE(fs::exists(usage_file())) << "a version check is no exchange";
}

TEST_F(LlmCompletionConnectionTest, ClaudeClientThatNeverEndsIsStopped) {
  install_fake_claude();
  play("sleep 60000\n");
  LlmConfig llm = client_.config;
  llm.timeout_ms = 1000;  // the shortest the settings allow
  store(llm);
  EXPECT_EQ(dump_compact(test_connection()),
            R"({"ok":false,"message":"内部错误：探测 claude 版本失败：在 1000 毫秒内没有完成，已终止"})");
}

}  // namespace
}  // namespace brenlo
