#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "lib/command_table.h"
#include "support/call_command.h"

namespace brenlo {
namespace {

using testing::call_command;

TEST(CommandTable, HoldsSeventySevenDistinctCommandsPerSubsystem) {
  std::set<std::string_view> names;
  int per_subsystem[8] = {};
  int async = 0;
  for (const CommandSpec& spec : command_table()) {
    names.insert(spec.name);
    ++per_subsystem[spec.subsystem];
    if (spec.mode == RunMode::Async) ++async;
    EXPECT_EQ(find_command(spec.name), static_cast<std::size_t>(&spec - command_table().data()));
  }
  EXPECT_EQ(names.size(), 77u);
  EXPECT_EQ(async, 31);
  const int expected[8] = {0, 12, 3, 23, 3, 19, 1, 16};
  for (int s = 1; s <= 7; ++s) EXPECT_EQ(per_subsystem[s], expected[s]) << "subsystem " << s;
}

TEST(Dispatch, UnknownNamesAreNotAnswered) {
  AppContext app;
  for (const char* name : {"Ping", "ping ", "pin", "", "a_name_that_is_far_too_long_to_be_one", "pong"}) {
    EXPECT_FALSE(call_command(app, name).has_value()) << name;
  }
  EXPECT_EQ(unknown_command_text("Ping"), "Command Ping not found");
}

TEST(Dispatch, PingAnswersPongWithAStamp) {
  AppContext app;
  const auto answer = call_command(app, "ping");
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_EQ(answer->value.begin().key(), "message");
  EXPECT_EQ(answer->value["message"], "pong from Brenlo desktop backend");
  EXPECT_TRUE(std::regex_match(answer->value["received_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)")));
}

// A body that throws, on the main thread or a worker, answers an internal error and the program
// goes on: the dispatcher outlives it and answers the next call.
TEST(Dispatch, AThrowingBodyAnswersAnInternalError) {
  AppContext app;
  ASSERT_TRUE(call_command(app, "ping"));  // binds every command
  ASSERT_EQ(command_table()[*find_command("check_remote_connection")].mode, RunMode::Async);
  for (const std::string& name : {std::string("ping"), std::string("check_remote_connection")}) {
    bind_command(name, [](CommandCall&) -> Result<Json> { throw std::runtime_error("boom"); });
    const auto answer = call_command(app, name);
    ASSERT_TRUE(answer) << name;
    EXPECT_FALSE(answer->ok) << name;
    EXPECT_EQ(answer->error_text(), "内部错误：" + name + " failed: boom");
  }
  bind_all_commands();
  const auto again = call_command(app, "ping");
  EXPECT_TRUE(again && again->ok);
}

TEST(Dispatch, AppInfoNamesTheBuild) {
  AppContext app;
  const auto answer = call_command(app, "app_info");
  ASSERT_TRUE(answer && answer->ok);
  // The processor this test binary was built for, named as the build names it.
#if defined(__x86_64__)
  const std::string arch = "x86_64";
#elif defined(__aarch64__)
  const std::string arch = "aarch64";
#else
  GTEST_SKIP() << "no expected name for this processor";
#endif
  EXPECT_EQ(answer->value.dump(),
            R"({"name":"brenlo-desktop","version":"0.1.0","platform":"linux","arch":")" + arch + "\"}");
}

// Argument errors are checked through the table entry of a command that takes each kind of argument.
TEST(ReadCommandArgs, ReportsMissingKeysAndTypeErrorsInTableOrder) {
  const CommandSpec& spec = command_table()[*find_command("list_markdown_files")];
  const struct {
    const char* payload;
    const char* expected;  // empty: accepted
  } cases[] = {
      {R"({})", "command list_markdown_files missing required key root"},
      {R"({"root": null})", "invalid args `root` for command `list_markdown_files`: invalid type: null, expected a string"},
      {R"({"root": 5, "limit": -1})", "invalid args `root` for command `list_markdown_files`: invalid type: integer `5`, expected a string"},
      {R"({"root": "/r", "limit": -1})", "invalid args `limit` for command `list_markdown_files`: invalid value: integer `-1`, expected u64"},
      {R"({"root": "/r", "limit": 1.5})", "invalid args `limit` for command `list_markdown_files`: invalid type: floating point `1.5`, expected u64"},
      {R"({"root": "/r", "ignore": ["a", 1]})", "invalid args `ignore` for command `list_markdown_files`: invalid type: integer `1`, expected a string"},
      {R"({"root": "/r", "limit": null, "ignore": null, "extra": 1})", ""},
  };
  for (const auto& c : cases) {
    const auto args = read_command_args(spec, Json::parse(c.payload), {});
    if (*c.expected == '\0') {
      ASSERT_TRUE(args.has_value()) << c.payload;
      EXPECT_FALSE(args->opt_count("limit").has_value());
    } else {
      ASSERT_FALSE(args.has_value()) << c.payload;
      EXPECT_EQ(args.error(), c.expected);
    }
  }
}

TEST(ReadCommandArgs, ReadsBytesAndIntegers) {
  const CommandSpec& write = command_table()[*find_command("write_binary_file")];
  auto args = read_command_args(write, Json::parse(R"({"path":"/p","bytes":[0,127,255]})"), {});
  ASSERT_TRUE(args);
  EXPECT_EQ(args->bytes("bytes"), (std::vector<std::uint8_t>{0, 127, 255}));
  EXPECT_EQ(read_command_args(write, Json::parse(R"({"path":"/p","bytes":[256]})"), {}).error(),
            "invalid args `bytes` for command `write_binary_file`: invalid value: integer `256`, expected u8");

  const CommandSpec& save = command_table()[*find_command("save_shared_document")];
  args = read_command_args(save, Json::parse(R"({"docId":-3,"path":"/p"})"), {});
  ASSERT_TRUE(args);
  EXPECT_EQ(args->integer("docId"), -3);
}

}  // namespace
}  // namespace brenlo
