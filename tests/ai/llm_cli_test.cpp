// The `claude` command-line transport: the executable lookup, the stream-JSON input and output,
// and whole exchanges against a fake client (tests/tools/fake_claude.cpp) put on a test PATH,
// which plays back a scenario and records its arguments, working folder, input and process id.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "llm/cli/claude_cli.h"
#include "llm/cli/claude_executable.h"
#include "llm/cli/cli_input.h"
#include "llm/cli/cli_lines.h"
#include "llm/cli/cli_stderr.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::read_text;
using testing::ScopedEnv;

namespace fs = std::filesystem;
using testing::TempDir;

const char* const kNotFound = "未在本机 PATH 找到 `claude` 命令。请先安装 Claude Code CLI 并确认已登录。";

// A scenario for the fake client: one step a line.
std::string steps(std::initializer_list<std::string> lines) {
  std::string scenario;
  for (const std::string& line : lines) scenario += line + "\n";
  return scenario;
}

// ---- output lines ----

TEST(LlmCliLines, ErrorLines) {
  const char* const unexplained = "Claude Code CLI 返回了未说明原因的错误";
  struct Case {
    const char* line;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {R"({"type":"result","is_error":true,"result":"  quota used up "})", "quota used up"},
      {R"({"type":"result","is_error":true,"result":"","error":"bad model"})", "bad model"},
      {R"({"type":"result","is_error":true,"result":" ","error":5,"message":"from message"})", "from message"},
      {R"({"type":"result","is_error":true})", unexplained},
      {R"(  {"type":"error","message":"overloaded"}  )", "overloaded"},
      {R"({"type":"error"})", unexplained},
      {R"({"type":"result","is_error":false,"result":"fine"})", std::nullopt},
      {R"({"type":"result","is_error":"true","result":"a string is not a flag"})", std::nullopt},
      {R"({"type":"assistant","error":"not an error line"})", std::nullopt},
      {"not json at all", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cli_line_error(c.line), c.expected) << c.line;
}

TEST(LlmCliLines, UsageOfResultLines) {
  struct Case {
    const char* line;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> expected;
  };
  const Case cases[] = {
      {R"({"type":"result","usage":{"input_tokens":12,"completion_tokens":5}})", std::pair{12u, 5u}},
      {R"({"type":"result","usage":{"prompt_tokens":7,"output_tokens":3,"input_tokens":9}})", std::pair{9u, 3u}},
      {R"({"type":"result","usage":{"input_tokens":0,"output_tokens":0}})", std::pair{0u, 0u}},
      {R"({"type":"result","usage":{"input_tokens":12}})", std::nullopt},
      {R"({"type":"result","usage":{"input_tokens":-1,"output_tokens":5}})", std::nullopt},
      {R"({"type":"result","usage":{"input_tokens":1.5,"output_tokens":5}})", std::nullopt},
      {R"({"type":"result","usage":{"input_tokens":"12","output_tokens":5}})", std::nullopt},
      {R"({"type":"result","is_error":true,"usage":{"input_tokens":1,"output_tokens":2}})", std::nullopt},
      {R"({"type":"assistant","usage":{"input_tokens":1,"output_tokens":2}})", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<ReportedUsage> usage = cli_line_usage(c.line);
    ASSERT_EQ(usage.has_value(), c.expected.has_value()) << c.line;
    if (usage) {
      EXPECT_EQ(usage->prompt_tokens, c.expected->first) << c.line;
      EXPECT_EQ(usage->completion_tokens, c.expected->second) << c.line;
    }
  }
}

std::string assistant_line(const std::string& text) {
  return R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + text + R"("}]}})";
}

std::string delta_line(const std::string& text) {
  return R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":")" +
         text + R"("}}})";
}

// Each case is a sequence of lines fed through one reading state, with the fragment each gives.
TEST(LlmCliLines, TextFragmentsThroughOneExchange) {
  using Step = std::pair<std::string, std::optional<std::string>>;
  const std::vector<std::vector<Step>> cases = {
      // An assistant message that extends the previous one hands out only the added part.
      {{assistant_line("Hello"), "Hello"},
       {assistant_line("Hello, world"), ", world"},
       {assistant_line("Hello, world"), std::nullopt}},
      // One that does not continue it is handed out whole.
      {{assistant_line("first"), "first"}, {assistant_line("second"), "second"}},
      // After a streamed delta, assistant messages repeat what was streamed.
      {{delta_line("He"), "He"}, {delta_line("y"), "y"}, {assistant_line("Hey"), std::nullopt}},
      // Only text blocks count; an empty delta or other event gives nothing.
      {{R"({"type":"assistant","message":{"content":[{"type":"tool_use","text":"x"},{"type":"text","text":"a"},)"
        R"({"type":"text","text":"b"}]}})",
        "ab"},
       {delta_line(""), std::nullopt},
       {R"({"type":"stream_event","event":{"type":"message_start"}})", std::nullopt},
       {assistant_line("abc"), "c"}},
      {{"garbage", std::nullopt}, {R"({"type":"result","result":"done"})", std::nullopt}, {"[1,2]", std::nullopt}},
  };
  for (const auto& steps : cases) {
    CliTextState state;
    for (const auto& [line, expected] : steps) EXPECT_EQ(cli_line_text(line, state), expected) << line;
  }
}

// ---- standard input ----

TEST(LlmCliInput, SystemTextJoinsTheFirstUserMessage) {
  const std::vector<LlmMessage> messages = {{"system", "Be brief."}, {"user", "Q1"},      {"system", "Cite."},
                                            {"assistant", "A1"},     {"tool", "skipped"}, {"user", "Q2"}};
  const Result<std::string> input = build_cli_stdin(messages);
  ASSERT_TRUE(input) << input.error().message;
  EXPECT_EQ(*input,
            R"({"type":"user","message":{"role":"user","content":[{"type":"text","text":"Be brief.\n\nCite.\n\nQ1"}]}})"
            "\n"
            R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"A1"}]}})"
            "\n"
            R"({"type":"user","message":{"role":"user","content":[{"type":"text","text":"Q2"}]}})"
            "\n");
}

TEST(LlmCliInput, NothingToSendIsRefused) {
  const std::vector<std::vector<LlmMessage>> cases = {{}, {{"system", "only a system prompt"}}, {{"User", "x"}}};
  for (const auto& messages : cases) {
    const Result<std::string> input = build_cli_stdin(messages);
    ASSERT_FALSE(input);
    EXPECT_EQ(input.error(), invalid_argument("没有可发送给 Claude Code CLI 的消息"));
  }
}

// ---- standard error ----

TEST(LlmCliStderr, ShownHeadOfStandardError) {
  std::string chinese;
  for (int i = 0; i < 30000; ++i) chinese += "错";  // 90000 bytes: the kept head ends inside a character
  std::string first_400_chinese;
  for (int i = 0; i < 400; ++i) first_400_chinese += "错";
  struct Case {
    std::string name;
    std::vector<std::string> chunks;
    std::string shown;
  };
  const Case cases[] = {
      {"trimmed, then cut by characters",
       {"\n\t " + std::string(395, 'x') + "错误", "信息 more"},
       std::string(395, 'x') + "错误信息 "},
      {"a character split by the kept size", {chinese.substr(0, 40000), chinese.substr(40000)}, first_400_chinese},
      {"not UTF-8", {"bad \xff"}, ""},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) {
    StderrHead head;
    for (const std::string& chunk : c.chunks) keep_stderr(head, chunk);
    EXPECT_EQ(shown_stderr(head), c.shown) << c.name;
  }
}

// ---- the executable ----

TEST(LlmCliExecutable, FirstExecutableFileOnThePath) {
  TempDir dir;
  const fs::path plain = dir.write("plain/claude", "not executable");
  const fs::path runnable = dir.write("runnable/claude", "#!/bin/sh\n");
  fs::permissions(runnable, fs::perms::owner_all);
  fs::create_directories(dir / "folder/claude");
  const std::string later = (dir / "later").string();
  fs::create_directories(later);
  fs::copy_file(runnable, later + "/claude");

  struct Case {
    std::optional<std::string> path_list;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {(dir / "plain").string() + ":" + (dir / "folder").string(), std::nullopt},
      {"::" + (dir / "plain").string() + ":" + (dir / "folder").string() + ":" + (dir / "runnable").string() + ":" +
           later,
       runnable},
      {later + ":" + (dir / "runnable").string(), fs::path(later) / "claude"},
  };
  for (const Case& c : cases) {
    const auto found = find_claude_executable_in(c.path_list);
    if (c.expected) {
      ASSERT_TRUE(found) << c.path_list.value_or("(no PATH)");
      EXPECT_EQ(*found, *c.expected);
    } else {
      ASSERT_FALSE(found) << c.path_list.value_or("(no PATH)");
      EXPECT_EQ(found.error(), invalid_argument(kNotFound));
    }
  }
}

TEST(LlmCliExecutable, RelativeFolderGivesAnAbsolutePath) {
  TempDir dir;
  const fs::path runnable = dir.write("bin/claude", "#!/bin/sh\n");
  fs::permissions(runnable, fs::perms::owner_all);
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  const auto found = find_claude_executable_in("bin");
  fs::current_path(previous);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->is_absolute());
  EXPECT_TRUE(fs::equivalent(*found, runnable));
}

// ---- whole exchanges against the fake client ----


bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// A test PATH holding only the fake client as "claude", a scenario and the fake's records.
class LlmCliExchange : public ::testing::Test {
 protected:
  LlmCliExchange()
      : path_(kPath, (dir_ / "bin").string()),
        scenario_(kScenario, (dir_ / "scenario").string()),
        record_(kRecord, (dir_ / "record").string()) {
    fs::create_directories(dir_ / "bin");
    fs::create_symlink(testing::fake_claude_program(), dir_ / "bin/claude");
    fs::create_directories(dir_ / "repo");
    config_.model_chat = "chat-model";
    config_.model_ingest = "ingest-model";
  }

  Result<CliAnswer> run(
      const std::string& scenario, const CliSink& sink, const CliCancelTest& cancelled = [] { return false; }) {
    dir_.write("scenario", scenario);
    return run_claude_cli(config_, LlmTask::Chat, dir_ / "repo", messages_, sink, cancelled);
  }

  Result<CliAnswer> run(const std::string& scenario) {
    return run(scenario, [this](std::string_view fragment) {
      fragments_.emplace_back(fragment);
      return true;
    });
  }

  std::string recorded(const std::string& what) const { return read_text(dir_ / ("record." + what)); }
  std::vector<std::string> recorded_args() const {
    std::vector<std::string> args;
    std::istringstream text(recorded("args"));
    for (std::string arg; std::getline(text, arg, '\0');) args.push_back(arg);
    return args;
  }
  pid_t recorded_pid() const { return static_cast<pid_t>(std::stol(recorded("pid"))); }

  static constexpr const char* kPath = "PATH";
  static constexpr const char* kScenario = "FAKE_CLAUDE_SCENARIO";
  static constexpr const char* kRecord = "FAKE_CLAUDE_RECORD";

  TempDir dir_;
  ScopedEnv path_;
  ScopedEnv scenario_;
  ScopedEnv record_;
  LlmConfig config_;
  std::vector<LlmMessage> messages_ = {{"system", "Answer in English."}, {"user", "What is a wiki?"}};
  std::vector<std::string> fragments_;
};

TEST_F(LlmCliExchange, CommandLineInputFragmentsResultAndUsage) {
  const Result<CliAnswer> answer = run(steps({
      "read-stdin",
      R"(out {"type":"system","subtype":"init"})",
      "out " + delta_line("A wiki "),
      "out " + delta_line("is a set of pages.") + "\r",
      "out " + assistant_line("A wiki is a set of pages."),
      R"(out {"type":"result","result":"A wiki is a set of pages.","usage":{"input_tokens":12,"output_tokens":5}})",
  }));
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->text, "A wiki is a set of pages.");
  EXPECT_EQ(fragments_, (std::vector<std::string>{"A wiki ", "is a set of pages."}));
  ASSERT_TRUE(answer->usage);
  EXPECT_EQ(answer->usage->prompt_tokens, 12u);
  EXPECT_EQ(answer->usage->completion_tokens, 5u);

  EXPECT_EQ(recorded_args(), (std::vector<std::string>{"-p", "--output-format", "stream-json", "--input-format",
                                                       "stream-json", "--verbose", "--tools", "",
                                                       "--strict-mcp-config", "--model", "chat-model"}));
  EXPECT_EQ(recorded("cwd"), (dir_ / "repo").string());
  EXPECT_EQ(recorded("stdin"), *build_cli_stdin(messages_));
}

TEST_F(LlmCliExchange, IngestModelAndAnEmptyModelArePassedAsStored) {
  dir_.write("scenario", steps({"read-stdin", "out " + assistant_line("ok")}));
  for (const std::string model : {"ingest-model", ""}) {
    config_.model_ingest = model;
    ASSERT_TRUE(run_claude_cli(
        config_, LlmTask::Ingest, std::nullopt, messages_, [](auto) { return true; }, [] { return false; }));
    const std::vector<std::string> args = recorded_args();
    ASSERT_EQ(args.size(), 11u) << model;
    EXPECT_EQ(args[9], "--model");
    EXPECT_EQ(args[10], model);
    EXPECT_EQ(recorded("cwd"), fs::current_path().string());
  }
}

// What the child ends with decides the outcome: its error line, its exit code, or its silence.
TEST_F(LlmCliExchange, OutcomeTexts) {
  const std::string long_stderr = std::string(3, ' ') + std::string(600, 'e') + std::string(400, 'z');
  struct Case {
    std::string name;
    std::string scenario;
    std::optional<std::string> error;  // nullopt: success
    std::string text;
  };
  const std::string long_line(20000, 'a');
  const Case cases[] = {
      {"garbage lines are ignored",
       steps({"out not json", R"(out {"type":"unknown"})", "out-raw " + assistant_line("last line, no line feed")}),
       std::nullopt, "last line, no line feed"},
      {"lines longer than one read",
       steps({"out " + assistant_line(long_line), "out " + assistant_line(long_line + "b")}), std::nullopt,
       long_line + "b"},
      {"exit code with standard error cut to 400 characters",
       steps({"out " + assistant_line("partial"), "err " + long_stderr, "exit 2"}),
       "Claude Code CLI 退出码 2：" + std::string(400, 'e'), ""},
      {"exit code without standard error", steps({"exit 7"}), "Claude Code CLI 退出码 7：", ""},
      {"standard error that is not UTF-8 is not shown", steps({"err bad \xff byte", "exit 1"}),
       "Claude Code CLI 退出码 1：", ""},
      {"an error line wins over the exit code and over text",
       steps({"out " + assistant_line("text"), R"(out {"type":"error","message":"first"})",
              R"(out {"type":"result","is_error":true,"result":"second"})", "exit 3"}),
       "Claude Code CLI 报错：first", ""},
      {"white space only", steps({"out " + assistant_line("  \\n ")}),
       "Claude Code CLI 已完成但没有返回内容；请在终端运行 `claude -p` 检查，或改用其他 Provider", ""},
      {"a line that is not UTF-8", steps({"out " + assistant_line("ok"), "out \xc3("}),
       "读取 claude 输出失败：输出不是有效的 UTF-8", ""},
  };
  for (const Case& c : cases) {
    // The child reads its input first, as the real client does, so no write can meet a closed pipe.
    const Result<CliAnswer> answer = run("read-stdin\n" + c.scenario);
    if (!c.error) {
      ASSERT_TRUE(answer) << c.name << ": " << answer.error().message;
      EXPECT_EQ(answer->text, c.text) << c.name;
      continue;
    }
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), internal_error(*c.error)) << c.name;
  }
}

// The client may print the key it was given (by its own settings or environment, the same one):
// what it prints is shown with the configured key masked in every form, before any cut.
TEST_F(LlmCliExchange, TheConfiguredKeyIsMaskedInWhatTheClientPrints) {
  config_.api_key = " sk-ant-Key/42 ";
  const struct {
    std::string name;
    std::string scenario;
    std::string error;
  } cases[] = {
      {"in its error line", steps({R"x(out {"type":"error","message":"bad key sk-ant-Key\/42 (SK-ANT-KEY/42)"})x"}),
       "Claude Code CLI 报错：bad key *** (***)"},
      {"in its standard error, cut after masking",
       steps({"err " + std::string(397, 'e') + "sk-ant-key%2F42 and more", "exit 1"}),
       "Claude Code CLI 退出码 1：" + std::string(397, 'e') + "***"},
  };
  for (const auto& c : cases) {
    const Result<CliAnswer> answer = run("read-stdin\n" + c.scenario);
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), internal_error(c.error)) << c.name;
  }
}

// A descriptor this program left open on exec (here a pipe made without close-on-exec) would
// keep another exchange's pipe alive in the child.
TEST_F(LlmCliExchange, ChildGetsNoDescriptorBeyondItsStandardStreams) {
  int leaky[2];
  ASSERT_EQ(::pipe(leaky), 0);
  const Result<CliAnswer> answer = run(steps({"read-stdin", "out " + assistant_line("ok")}));
  ::close(leaky[0]);
  ::close(leaky[1]);
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(recorded("fds"), "");
}

// Writing to a child that has gone must fail the exchange, not end this program by SIGPIPE.
// Which comes first, the failed write or the end of the output, is up to the scheduler.
TEST_F(LlmCliExchange, ChildThatReadsNoInputFailsTheExchangeOnly) {
  messages_ = {{"user", std::string(1 << 20, 'q')}};
  const Result<CliAnswer> answer = run(steps({"exit 5"}));
  ASSERT_FALSE(answer);
  const std::string& message = answer.error().message;
  EXPECT_TRUE(message.starts_with("写入 claude stdin 失败：") || message == "Claude Code CLI 退出码 5：") << message;
}

TEST_F(LlmCliExchange, ShellCharactersReachTheChildUnchanged) {
  TempDir marker_dir;
  const std::string marker = (marker_dir / "ran").string();
  const std::string hostile = "$(touch " + marker + "); `touch " + marker + "` | && ; > ' \" \\ \n*";
  messages_ = {{"user", hostile}};
  config_.model_chat = "m; touch " + marker;
  ASSERT_TRUE(run(steps({"read-stdin", "out " + assistant_line("ok")})));
  EXPECT_EQ(recorded("stdin"), *build_cli_stdin(messages_));
  EXPECT_EQ(recorded_args().back(), config_.model_chat);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(LlmCliExchange, StalledChildTimesOutAndIsEnded) {
  config_.timeout_ms = 300;
  const Result<CliAnswer> answer = run(steps({"read-stdin", "out " + assistant_line("begun"), "sleep 600000"}));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), internal_error("Claude Code CLI 在 300 毫秒内没有完成，已终止"));
  EXPECT_EQ(fragments_, std::vector<std::string>{"begun"});
  EXPECT_FALSE(process_exists(recorded_pid()));
}

TEST_F(LlmCliExchange, ChildThatClosesItsOutputButStaysTimesOut) {
  config_.timeout_ms = 300;
  const Result<CliAnswer> answer = run(steps({"out " + assistant_line("done"), "close-stdout", "sleep 600000"}));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), internal_error("Claude Code CLI 在 300 毫秒内没有完成，已终止"));
  EXPECT_FALSE(process_exists(recorded_pid()));
}

// Stopping by the cancel test (also while the child writes nothing) or by a sink that cannot take
// a fragment ends the child and answers what was handed out so far, with the usage seen.
TEST_F(LlmCliExchange, StoppingEndsTheChildAndKeepsTheAnswerSoFar) {
  const std::string usage_then_text = steps({R"(out {"type":"result","usage":{"input_tokens":4,"output_tokens":2}})",
                                             "out " + delta_line("one "), "out " + delta_line("two"), "sleep 600000"});
  std::atomic<bool> cancel = false;
  int offered = 0;
  struct Case {
    std::string name;
    CliSink sink;
    std::string expected;
  };
  const Case cases[] = {
      {"cancelled while the child is silent",
       [&](std::string_view fragment) {
         cancel = fragment == "two";
         return true;
       },
       "one two"},
      {"the sink refuses the second fragment", [&](std::string_view) { return ++offered < 2; }, "one "},
  };
  for (const Case& c : cases) {
    cancel = false;
    const Result<CliAnswer> answer = run(usage_then_text, c.sink, [&] { return cancel.load(); });
    ASSERT_TRUE(answer) << c.name << ": " << answer.error().message;
    EXPECT_EQ(answer->text, c.expected) << c.name;
    ASSERT_TRUE(answer->usage) << c.name;
    EXPECT_EQ(answer->usage->prompt_tokens, 4u) << c.name;
    EXPECT_FALSE(process_exists(recorded_pid())) << c.name;
  }
}

TEST_F(LlmCliExchange, OutputBeyondTheCapIsAReadError) {
  const Result<CliAnswer> answer = run(steps({"flood " + std::to_string(kMaxCliOutputBytes + 1), "sleep 600000"}));
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().message.starts_with("读取 claude 输出失败：输出超过")) << answer.error().message;
  EXPECT_FALSE(process_exists(recorded_pid()));
}

TEST_F(LlmCliExchange, RefusalsBeforeAnyChildStarts) {
  const fs::path missing = dir_ / "no-such-folder";
  const Result<CliAnswer> no_folder = run_claude_cli(
      config_, LlmTask::Chat, missing, messages_, [](auto) { return true; }, [] { return false; });
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), invalid_argument("Claude Code CLI 的工作目录不存在：" + missing.string()));

  ScopedEnv empty_path(kPath, (dir_ / "repo").string());
  const Result<CliAnswer> not_found = run(steps({"out " + assistant_line("never")}));
  ASSERT_FALSE(not_found);
  EXPECT_EQ(not_found.error(), invalid_argument(kNotFound));
  EXPECT_FALSE(fs::exists(dir_ / "record.pid"));
}

}  // namespace
}  // namespace brenlo
