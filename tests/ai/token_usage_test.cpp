// Token usage: the estimate for providers that report nothing, the counting of exchanges into
// token-usage.json under its lock, what a damaged or unreadable file does, and llm_get_usage.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "llm/client/usage.h"
#include "llm/client/usage_estimate.h"
#include "support/call_command.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

// A CJK character weighs one token and any other character a quarter; the sum is rounded up. Nine
// letters make 2.25 and so 3 tokens, and a Hangul syllable with one letter makes 1.25 and so 2.
TEST(TokenUsageEstimate, WeightsByScript) {
  const struct {
    // Some literals are written in two pieces because a \x escape takes in all hex digits that
    // follow: "\xfe" joined to "ab" would be read as a single escape.
    std::string text;
    std::uint64_t tokens;
  } cases[] = {
      {"", 0},
      {"a", 1},
      {"abcdefgh", 2},
      {"abcdefghi", 3},
      {"abc\n", 1},
      {"  \n\n", 1},
      {"\u4e2d\u6587", 2},                  // CJK ideographs
      {"\ud55c" "a", 2},                    // a Hangul syllable and a letter
      {"\u3042\u30a2", 2},                  // kana
      {"\u3400\u4dbf", 2},                  // CJK extension A, both ends
      {"\u9fff\u3040\u30ff\uac00\ud7af", 5},  // the other range ends
      {"\u303f\ua000\ud7b0", 1},            // just outside the ranges: a quarter each
      {"\U0001F600", 1},                    // one character of four bytes weighs a quarter
      {"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", 2},
      {"\u4e2d" "abcd", 2},
      {"\xff\xfe" "ab", 1},                 // bytes that start no character count one each
      {"\xe4\xb8", 1},                      // a cut sequence is not an ideograph
  };
  for (const auto& c : cases) EXPECT_EQ(estimate_tokens(c.text), c.tokens) << "'" << c.text << "'";
}

// A report is taken as it stands, even when it says zero; only a missing report leads to an
// estimate. Without one, "abc" and its line feed are 4 characters, thus 1 token. The answer gets
// no line feed added, so "abcd" is 1 token too.
TEST(TokenUsageEstimate, CallUsageFromReportOrText) {
  const std::vector<LlmMessage> one = {{"user", "abc"}};
  // Each message followed by a line feed: 4 + 4 + 8 = 16 characters, 4 tokens.
  const std::vector<LlmMessage> three = {{"system", "sys"}, {"user", "abc"}, {"assistant", "abcdefg"}};
  const struct {
    const char* label;
    const std::vector<LlmMessage>* messages;
    std::string answer;
    std::optional<ReportedUsage> reported;
    CallUsage expected;
  } cases[] = {
      {"reported", &one, "abcd", ReportedUsage{100, 20}, {100, 20, false}},
      {"reported zeros", &one, "abcd", ReportedUsage{0, 0}, {0, 0, false}},
      {"estimated", &one, "abcd", std::nullopt, {1, 1, true}},
      {"system messages count", &three, "abcdefghi", std::nullopt, {4, 3, true}},
      {"no messages", nullptr, "", std::nullopt, {0, 0, true}},
  };
  for (const auto& c : cases) {
    // A null pointer in the table stands for an empty list. The span only refers to the vectors
    // above, which outlive the loop.
    const std::span<const LlmMessage> messages =
        c.messages ? std::span<const LlmMessage>(*c.messages) : std::span<const LlmMessage>();
    const CallUsage usage = call_usage_of(messages, c.answer, c.reported);
    EXPECT_EQ(usage.prompt_tokens, c.expected.prompt_tokens) << c.label;
    EXPECT_EQ(usage.completion_tokens, c.expected.completion_tokens) << c.label;
    EXPECT_EQ(usage.estimated, c.expected.estimated) << c.label;
  }
}

// A slot hands over its counts once. The next take gives zeros and a cleared estimated flag, so
// the same exchange cannot be counted twice by its reader.
TEST(TokenUsageSlot, TakeEmptiesAndAnEmptySlotReadsZero) {
  CallUsageSlot slot;
  EXPECT_EQ(slot.take().prompt_tokens, 0u);
  slot.fill({5, 6, true});
  const CallUsage taken = slot.take();
  EXPECT_EQ(taken.prompt_tokens, 5u);
  EXPECT_EQ(taken.completion_tokens, 6u);
  EXPECT_TRUE(taken.estimated);
  EXPECT_FALSE(slot.take().estimated) << "taking empties the slot";
  slot.fill({5, 6, true});
  slot.clear();
  EXPECT_EQ(slot.take().completion_tokens, 0u);
}

class TokenUsageFile : public ::testing::Test {
 protected:
  std::filesystem::path usage_file() const { return home_.app_dir() / "token-usage.json"; }
  // A missing file reads as an empty string here, so tests that care about its existence ask for
  // that separately.
  std::string usage_text() const {
    std::ifstream in(usage_file(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void write_usage(const std::string& text) const {
    // Opening a stream for writing does not create folders, so the folder has to exist first.
    std::filesystem::create_directories(home_.app_dir());
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the code under test reads it.
    std::ofstream(usage_file(), std::ios::binary) << text;
  }
  // One exchange whose counts the provider reported.
  std::string count(LlmTask task, std::uint64_t prompt, std::uint64_t completion) {
    // With a report given, these texts have no effect on the counts.
    const std::vector<LlmMessage> messages = {{"user", "question"}};
    return record_token_usage(slot_, task, messages, "answer", ReportedUsage{prompt, completion});
  }
  Json usage_reply() {
    const auto answer = testing::call_command(app_, "llm_get_usage");
    // A failed check is recorded and an empty value returned, since the fatal ASSERT macros cannot
    // be used in a function that returns a value.
    EXPECT_TRUE(answer && answer->ok) << (answer ? answer->error_text() : "not bound");
    return answer ? answer->value : Json();
  }

  testing::IsolatedHome home_;
  AppContext app_;
  // Held for the whole test because the last test compares a Chinese error text.
  LanguageGuard chinese_{false};
  CallUsageSlot slot_;
};

TEST_F(TokenUsageFile, NoFileReadsAsZeros) {
  EXPECT_EQ(dump_compact(usage_reply()),
            R"({"prompt_tokens":0,"completion_tokens":0,"calls":0,"estimated_calls":0,"by_task":{},"updated_at":""})");
  EXPECT_FALSE(std::filesystem::exists(usage_file())) << "reading writes nothing";
}

TEST_F(TokenUsageFile, ExchangesAddUpOverallAndPerTask) {
  EXPECT_EQ(count(LlmTask::Ingest, 100, 20), "answer");
  // Nothing is reported here, so both sides are estimated at 1 token each. The totals become 100 +
  // 1 and 20 + 1, and only this exchange raises estimated_calls.
  const std::vector<LlmMessage> messages = {{"user", "abc"}};
  EXPECT_EQ(record_token_usage(slot_, LlmTask::Chat, messages, "abcd", std::nullopt), "abcd");

  const Json file = Json::parse(usage_text());
  EXPECT_EQ(file["prompt_tokens"], 101);
  EXPECT_EQ(file["completion_tokens"], 21);
  EXPECT_EQ(file["calls"], 2);
  EXPECT_EQ(file["estimated_calls"], 1);
  EXPECT_EQ(file["by_task"].dump(),
            R"({"chat":{"prompt_tokens":1,"completion_tokens":1,"calls":1,"estimated_calls":1},)"
            R"("ingest":{"prompt_tokens":100,"completion_tokens":20,"calls":1,"estimated_calls":0}})")
      << "tasks in name order, whatever order they were counted in";
  EXPECT_TRUE(file["updated_at"].get<std::string>().ends_with(" UTC"));
  EXPECT_NE(usage_text().find("\n  \"prompt_tokens\": 101"), std::string::npos) << "pretty, two spaces";
  EXPECT_EQ(usage_reply(), file);

  // The slot holds the latest exchange alone, not a running sum: 1 prompt token and not 101.
  const CallUsage last = slot_.take();
  EXPECT_EQ(last.prompt_tokens, 1u);
  EXPECT_TRUE(last.estimated);
}

// One bad value discards the whole file. With a wrong type under by_task, the valid count of 3
// calls beside it is not used either.
TEST_F(TokenUsageFile, DamagedFileReadsAsZerosAndIsReplacedByTheNextCount) {
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"not JSON", "{ calls: 3"},
      {"empty", ""},
      {"negative count", R"({"calls": -1})"},
      {"fractional count", R"({"calls": 1.5})"},
      {"wrong type", R"({"calls": "3"})"},
      {"wrong task type", R"({"calls": 3, "by_task": {"chat": []}})"},
      {"key given twice", R"({"calls": 3, "calls": 4})"},
      {"not UTF-8", "{\"calls\": 3, \"updated_at\": \"\xff\"}"},
      {"not an object", "[3]"},
      {"trailing text", R"({"calls": 3} x)"},
  };
  for (const auto& c : cases) {
    write_usage(c.text);
    EXPECT_EQ(usage_reply()["calls"], 0) << c.label;
    // Counting starts again from zero on the damaged file, so the new file shows 1 call and not 4.
    count(LlmTask::Chat, 7, 8);
    const Json file = Json::parse(usage_text());
    EXPECT_EQ(file["calls"], 1) << c.label;
    EXPECT_EQ(file["prompt_tokens"], 7) << c.label;
  }
}

// A known key that is absent counts as zero: chat has 5 calls but no prompt_tokens, so one
// exchange makes them 6 and 1. Unknown keys do no harm when reading but are lost once the file is
// written again.
TEST_F(TokenUsageFile, KnownKeysAreKeptAndUnknownOnesSkipped) {
  write_usage(R"({"calls": 5, "prompt_tokens": 50, "other": {"x": 1},
                  "by_task": {"chat": {"calls": 5, "future": true}}})");
  EXPECT_EQ(usage_reply()["calls"], 5);
  count(LlmTask::Chat, 1, 1);
  const Json file = Json::parse(usage_text());
  EXPECT_EQ(file["calls"], 6);
  EXPECT_EQ(file["prompt_tokens"], 51);
  EXPECT_EQ(file["by_task"]["chat"]["calls"], 6);
  EXPECT_EQ(file["by_task"]["chat"]["prompt_tokens"], 1);
  EXPECT_FALSE(file.contains("other"));
}

TEST_F(TokenUsageFile, CountsStopAtTheLargestValueRatherThanWrap) {
  // The first value is 5 below the largest 64-bit number, so adding 100 would wrap round to 94.
  // The second is already the largest, and one more call would turn it into 0.
  write_usage(R"({"prompt_tokens": 18446744073709551610, "calls": 18446744073709551615})");
  count(LlmTask::Ingest, 100, 1);
  const Json file = Json::parse(usage_text());
  EXPECT_EQ(file["prompt_tokens"].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_EQ(file["calls"].get<std::uint64_t>(), 18446744073709551615u);
  // The task has its own counters, which start at zero and are not affected by the full totals.
  EXPECT_EQ(file["by_task"]["ingest"]["calls"], 1);
}

TEST_F(TokenUsageFile, FileThatCannotBeReadIsNotOverwritten) {
  // A name that opens but cannot be read as a file, and that an atomic write would replace: a link
  // to a folder.
  testing::TempDir elsewhere;
  std::filesystem::create_directories(home_.app_dir());
  std::filesystem::create_directory_symlink(elsewhere.path(), usage_file());
  // Unlike a damaged file, one that cannot be read may still hold good counts, so nothing is
  // written over it. The loss is limited to this one count: the answer is returned and the slot is
  // filled all the same.
  EXPECT_EQ(count(LlmTask::Chat, 3, 4), "answer") << "the exchange still succeeds";
  EXPECT_EQ(slot_.take().completion_tokens, 4u) << "and its counts reach the caller";
  EXPECT_TRUE(std::filesystem::is_symlink(usage_file())) << "what could not be read is left in place";
  EXPECT_EQ(usage_reply()["calls"], 0);
}

// Each count reads the file, adds to it and writes it back. Two threads doing this at once without
// the lock would start from the same numbers, and one of the counts would vanish.
TEST_F(TokenUsageFile, ConcurrentCountsAreAllKept) {
  constexpr int kThreads = 8;
  constexpr int kCountsEach = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, since the loop goes on changing it while the threads
    // run.
    threads.emplace_back([t] {
      // Each thread has its own slot, so the file is what they contend for.
      CallUsageSlot slot;
      const std::vector<LlmMessage> messages = {{"user", "q"}};
      for (int i = 0; i < kCountsEach; ++i) {
        record_token_usage(slot, t % 2 == 0 ? LlmTask::Chat : LlmTask::Ingest, messages, "a", ReportedUsage{2, 3});
      }
    });
  }
  // All threads must have finished before the totals are read, or late counts would be missing.
  for (std::thread& thread : threads) thread.join();
  const Json totals = usage_reply();
  // 8 threads with 20 counts each make 160 calls, 320 prompt tokens and 480 completion tokens.
  // Even thread numbers count for chat and odd ones for ingest, 80 calls each, which needs an even
  // number of threads.
  EXPECT_EQ(totals["calls"], kThreads * kCountsEach);
  EXPECT_EQ(totals["prompt_tokens"], 2 * kThreads * kCountsEach);
  EXPECT_EQ(totals["completion_tokens"], 3 * kThreads * kCountsEach);
  EXPECT_EQ(totals["by_task"]["chat"]["calls"], kThreads / 2 * kCountsEach);
  EXPECT_EQ(totals["by_task"]["ingest"]["calls"], kThreads / 2 * kCountsEach);
}

TEST_F(TokenUsageFile, UsageFailsOnlyWhenTheFolderCannotBeFound) {
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because the pointers from getenv may no longer be valid after the environment
  // is changed.
  const std::string saved_home = home ? home : "";
  const std::string saved_config = config ? config : "";
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  // Both the command and the count have to run while the two variables are unset.
  const auto answer = testing::call_command(app_, "llm_get_usage");
  // A count without a folder is dropped, and the exchange still answers.
  EXPECT_EQ(count(LlmTask::Chat, 1, 1), "answer");
  ::setenv("HOME", saved_home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
  // The environment is put back before this check, since a failing ASSERT leaves the test at once
  // and later tests would run without a home folder.
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  EXPECT_TRUE(answer->error_text().starts_with("内部错误：获取配置目录失败：")) << answer->error_text();
  // The slot is filled even though the count could not be stored.
  EXPECT_EQ(slot_.take().prompt_tokens, 1u);
}

}  // namespace
}  // namespace brenlo
