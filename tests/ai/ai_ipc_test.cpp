// The AI back end driven from a shell through brenlo-ipc with the mock provider: channel messages
// print as lines, a chat answer's before its reply, and every one of an ingest job's even when the
// input ends right after the start (the job runs on a thread of its own, so its first lines may
// come before or after the reply that names it).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "lib/json.h"
#include "support/active_repository.h"
#include "support/child_process.h"
#include "support/llm_double.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

// Read with the program's own compiled parser: some outputs here run to tens of megabytes, which
// the library's parser built into this unoptimised test took seconds over.
std::vector<Json> output_lines(const std::string& output) {
  std::vector<Json> lines;
  std::istringstream text(output);
  for (std::string line; std::getline(text, line);) {
    std::string error;
    std::optional<Json> parsed = parse_json(line, &error);
    if (!parsed) ADD_FAILURE() << "an output line is not JSON (" << error << "): " << line.substr(0, 200);
    lines.push_back(parsed ? std::move(*parsed) : Json());
  }
  return lines;
}

std::vector<std::string> channel_kinds(const std::vector<Json>& lines) {
  std::vector<std::string> kinds;
  for (const Json& line : lines) {
    kinds.push_back(line.contains("channel") ? line["message"]["kind"].get<std::string>() : "reply");
  }
  return kinds;
}

TEST(AiThroughIpc, IngestEventsAllArriveAndChatEventsPrecedeTheReply) {
  testing::IsolatedHome home;
  testing::TempDir repo;
  repo.write("raw/sources/tide.md", "# 潮汐\n\n潮汐由月球引力引起。\n");
  testing::use_single_repository(repo.path(), RepositoryKind::Local);
  ASSERT_TRUE(update_app_config([](AppConfig& config) -> Result<void> {
    config.llm.provider = "mock";
    return {};
  }));
  const std::string ipc = (testing::build_dir() / "brenlo-ipc").string();

  const std::string ingest_output =
      testing::run_program({ipc}, R"({"cmd":"ingest_start","args":{"channel":3}})" "\n").output;
  std::vector<Json> ingest_events;
  std::vector<Json> ingest_replies;
  for (Json& line : output_lines(ingest_output)) {
    (line.contains("channel") ? ingest_events : ingest_replies).push_back(std::move(line));
  }
  ASSERT_EQ(ingest_replies.size(), 1u) << ingest_output;
  ASSERT_EQ(channel_kinds(ingest_events), (std::vector<std::string>{"progress", "progress", "done"})) << ingest_output;
  for (const Json& event : ingest_events) {
    EXPECT_EQ(event["channel"], 3);
    EXPECT_EQ(event["message"]["job_id"], ingest_replies[0]["ok"]);
  }
  EXPECT_EQ(ingest_events[2]["message"]["done"], 1);

  const auto session = output_lines(testing::run_program({ipc}, R"({"cmd":"chat_new_session"})" "\n").output);
  const std::string id = session.at(0)["ok"]["id"].get<std::string>();
  const std::string chat_output = testing::run_program({ipc}, R"({"cmd":"chat_send","args":{"session_id":")" + id +
                                                                    R"(","text":"tide 是什么？","channel":4}})" "\n")
                                      .output;
  const auto chat = output_lines(chat_output);
  std::vector<std::string> expected(9, "delta");
  expected.insert(expected.end(), {"citations", "done", "reply"});
  ASSERT_EQ(channel_kinds(chat), expected) << chat_output;
  // The mock names the page after its source file, which the question asks about.
  ASSERT_EQ(chat[9]["message"]["items"].size(), 1u);
  EXPECT_EQ(chat[9]["message"]["items"][0]["relative_path"], "wiki/concepts/tide-md.md");
}

// A provider that answers without end: the answer stops at its limit with an error, and both the
// session (holding what was received) and the others stay listed.
TEST(AiThroughIpc, AnEndlessAnswerEndsInAnErrorAndEverySessionStaysListed) {
  testing::IsolatedHome home;
  testing::TempDir repo;
  repo.write("wiki/index.md", "# 索引\n");
  testing::use_single_repository(repo.path(), RepositoryKind::Local);
  testing::LlmDouble provider;
  ASSERT_TRUE(update_app_config([&](AppConfig& config) -> Result<void> {
    config.llm.provider = "custom";
    config.llm.base_url = provider.base_url();
    config.llm.model_chat = "m";
    return {};
  }));
  const std::string piece(std::size_t{1} << 20, 'a');
  provider.set_reply({.chunks = {testing::openai_repeated_stream(piece, 34)}});
  const std::string ipc = (testing::build_dir() / "brenlo-ipc").string();
  const auto new_session = [&] {
    const auto lines = output_lines(testing::run_program({ipc}, R"({"cmd":"chat_new_session"})" "\n").output);
    return lines.at(0)["ok"]["id"].get<std::string>();
  };
  const std::string other = new_session();
  const std::string id = new_session();

  const auto chat = output_lines(testing::run_program({ipc}, R"({"cmd":"chat_send","args":{"session_id":")" + id +
                                                                  R"(","text":"潮汐","channel":4}})" "\n")
                                     .output);
  ASSERT_GE(chat.size(), 2u);
  EXPECT_EQ(chat[chat.size() - 2]["message"]["kind"], "error");
  EXPECT_EQ(chat[chat.size() - 2]["message"]["message"],
            "内部错误：读取模型流失败：回答超过 33554432 字节上限，已保存收到的部分");
  EXPECT_EQ(chat.back()["ok"], nullptr);

  const auto listed = output_lines(testing::run_program({ipc}, R"({"cmd":"chat_list_sessions"})" "\n").output);
  std::vector<std::string> ids;
  for (const Json& session : listed.at(0)["ok"]) ids.push_back(session["id"].get<std::string>());
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> expected = {id, other};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
}

}  // namespace
}  // namespace brenlo
