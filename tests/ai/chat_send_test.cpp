// One chat turn end to end through the dispatcher: the question is answered over the mock, both
// HTTP styles and the `claude` client, streamed as delta events, recorded in the session, and
// ended by citations and done, by cancelled, or by one error event.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ai_state/ai_state.h"
#include "ai_state/app_context.h"
#include "commands/chat_answer.h"
#include "commands/chat_prompt.h"
#include "commands/chat_send.h"
#include "commands/chat_session_store.h"
#include "config/app_config.h"
#include "knowledge/store/knowledge_layout.h"
#include "llm/client/usage.h"
#include "path_guard/path_guard.h"
#include "support/active_repository.h"
#include "support/call_command.h"
#include "support/channel_recorder.h"
#include "support/language_guard.h"
#include "support/llm_double.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;
using testing::ChannelRecorder;
using testing::LlmDouble;
using testing::LlmUsageCounts;

// A complete wiki page about the tides. Its title is the word the tests' questions contain, so the
// page is found for them and turns up as citation and as snippet [1].
constexpr const char* kTidePage =
    "---\ntitle: \"潮汐\"\ntype: concepts\nsummary: \"潮汐的成因\"\nsource_refs:\n  - \"raw/sources/tide.md\"\n"
    "topics:\nlinks:\ncontent_hash: \"h\"\nupdated_at: \"t\"\n---\n\n潮汐由月球引力引起。\n";

// Gives each test an isolated home, a local repository holding one wiki page and an empty chat
// session. A test picks a provider with use_llm or use_http, asks through send, and then compares
// the events the channel recorded with what the session store holds.
class ChatSend : public ::testing::Test {
 protected:
  void SetUp() override {
    // Done before the first command, so that the path guard knows where to get the configured
    // roots. The repository is configured next, because the session created below belongs to it.
    mark_path_guard_app_ready(configured_repository_roots);
    use_repository(RepositoryKind::Local);
    repo_.write("wiki/concepts/潮汐.md", kTidePage);
    session_id_ = call("chat_new_session").value["id"].get<std::string>();
  }

  // Registers the same folder under the given kind, so a test can turn the repository remote
  // without moving its files.
  void use_repository(RepositoryKind kind) { testing::use_single_repository(repo_.path(), kind); }

  // Changes only the fields the callback touches, so calls add up: a test can take use_http and
  // then shorten the time-out. It returns void because ASSERT_TRUE leaves the function without a
  // value.
  void use_llm(const std::function<void(LlmConfig&)>& change) {
    ASSERT_TRUE(update_app_config([&](AppConfig& config) -> Result<void> {
      change(config.llm);
      return {};
    }));
  }

  // Points the custom provider at the local test double, so no request leaves the machine. The
  // api_mode chooses the wire format, and the reply set on the double has to be in that same
  // format.
  void use_http(const std::string& api_mode) {
    use_llm([&](LlmConfig& llm) {
      llm.provider = "custom";
      llm.base_url = double_.base_url();
      llm.api_mode = api_mode;
      llm.model_chat = "m";
    });
  }

  testing::Answer call(const std::string& name, Json payload = Json::object()) {
    return testing::call_bound_command(app_, name, std::move(payload));
  }

  // Opens channel 1 on the recorder the fixture holds at that moment, so a test may replace
  // channel_ between two sends. A call that yields no answer becomes a default Answer.
  testing::Answer send(const std::string& text) {
    auto answer = testing::call_command(app_, "chat_send", {{"session_id", session_id_}, {"text", text}, {"channel", 1}},
                                        channel_.opener());
    return answer.value_or(testing::Answer{});
  }

  // Loads the session anew on every call, so the tests check what was saved. The session must
  // exist, since the result is dereferenced unchecked.
  ChatSession session() const { return *load_chat_session(session_id_); }
  // The raw text of the stored session. Comparing it before and after a send shows that nothing
  // was written, whichever field might have changed.
  std::string session_file() const {
    return testing::read_text(*chat_session_path("repo-1", session_id_));
  }

  // Collects from everything the current recorder holds, so after two sends it returns the
  // fragments of both, unless channel_ was replaced in between.
  std::vector<std::string> deltas() const {
    std::vector<std::string> texts;
    for (const Json& message : channel_.messages()) {
      if (message["kind"] == "delta") texts.push_back(message["text"].get<std::string>());
    }
    return texts;
  }

  // Members are destroyed in reverse order: the provider double, the recorder and the application
  // go first, while the repository folder and the home they worked with still exist.
  LanguageGuard chinese_{false};
  testing::IsolatedHome home_;
  testing::TempDir repo_;
  AppContext app_;
  ChannelRecorder channel_;
  LlmDouble double_;
  std::string session_id_;
};

TEST_F(ChatSend, MockAnswerStreamsInSixCharacterPiecesAndIsSavedBeforeCitations) {
  use_llm([](LlmConfig& llm) { llm.provider = "mock"; });
  std::size_t messages_when_citing = 0;
  // Loads the session at the moment the citations event is posted. Finding two messages then
  // proves that question and answer were stored before the event, which a check after the send
  // could not tell.
  channel_.on_post([&](const Json& message) {
    if (message["kind"] == "citations") messages_when_citing = session().messages.size();
    return true;
  });

  // The blanks and the line break around the question are there to be trimmed: title and stored
  // message are compared without them below.
  const auto answer = send("  潮汐是怎么形成的？\n");
  ASSERT_TRUE(answer.ok) << answer.error_text();
  EXPECT_EQ(answer.value, Json(nullptr));

  const std::vector<std::string> pieces = deltas();
  // The answer has 53 characters, which makes eight pieces of six and a last one of five.
  // Characters are counted, not bytes: the first piece holds three Chinese characters, a space and
  // two letters.
  ASSERT_EQ(pieces.size(), 9u);
  std::string whole;
  for (const std::string& piece : pieces) whole += piece;
  EXPECT_EQ(whole, "已根据 wiki 索引回答（mock provider）。请到「设置 → 大语言模型」配置真实模型后重试。");
  EXPECT_EQ(pieces.front(), "已根据 wi");
  EXPECT_EQ(channel_.kinds().back(), "done");
  const std::vector<Json> messages = channel_.messages();
  // The nine deltas take indexes 0 to 8, so the citations follow at 9 and the done event at 10.
  const Json& citations = messages[9];
  ASSERT_EQ(citations["kind"], "citations");
  ASSERT_EQ(citations["items"].size(), 1u);
  EXPECT_EQ(citations["items"][0]["relative_path"], "wiki/concepts/潮汐.md");
  // Comparing the whole event as text also fails on an extra or missing key.
  EXPECT_EQ(messages[10].dump(), Json({{"kind", "done"},
                                       {"session_id", session_id_},
                                       {"prompt_tokens", 0},
                                       {"completion_tokens", 0},
                                       {"estimated", false}})
                                     .dump());
  EXPECT_EQ(messages_when_citing, 2u);

  const ChatSession saved = session();
  EXPECT_EQ(saved.title, "潮汐是怎么形成的？");
  ASSERT_EQ(saved.messages.size(), 2u);
  EXPECT_EQ(saved.messages[0].content, "潮汐是怎么形成的？");
  EXPECT_EQ(saved.messages[1].content, whole);
  // The mock uses no tokens, so its turn neither counts as an estimated call nor creates the usage
  // file.
  EXPECT_EQ(saved.estimated_calls, 0u);
  EXPECT_FALSE(fs::exists(home_.app_dir() / "token-usage.json"));
}

// A request refused before the model runs fails as a reply, with ok false and no channel event.
// Later failures, tested further down, answer ok and report through an error event instead.
TEST_F(ChatSend, RefusalsBeforeTheModelSendNothingAndStoreNothing) {
  const std::string before = session_file();
  const struct {
    const char* label;
    std::function<void()> arrange;
    std::string session_id;
    std::string text;
    std::string error;
  } cases[] = {
      {"blank question", [] {}, session_id_, " \u3000\n", "参数不合法：问题不能为空"},
      {"unknown session", [] {}, "chat-none", "q", "参数不合法：会话不存在：chat-none"},
      {"bad session id", [] {}, "../x", "q", "参数不合法：非法的会话 ID"},
      {"remote repository", [this] { use_repository(RepositoryKind::Remote); }, session_id_, "q",
       "参数不合法：AI 知识摄入与对话仅支持本地仓库；远程仓库没有本地 raw/ 与 wiki/ 目录"},
  };
  // The cases run in the order of the table. The remote one comes last because it switches the
  // repository and nothing switches it back.
  for (const auto& c : cases) {
    c.arrange();
    const auto answer = testing::call_command(
        app_, "chat_send", {{"session_id", c.session_id}, {"text", c.text}, {"channel", 1}}, channel_.opener());
    ASSERT_TRUE(answer) << c.label;
    EXPECT_FALSE(answer->ok) << c.label;
    EXPECT_EQ(answer->error_text(), c.error) << c.label;
  }
  EXPECT_TRUE(channel_.messages().empty());
  EXPECT_EQ(session_file(), before);
  // The result is false because no refused request left a running chat behind that could be
  // cancelled.
  EXPECT_EQ(call("chat_cancel", {{"session_id", session_id_}}).value, false);
}

TEST_F(ChatSend, ModelGetsTheSystemPromptTheLastEightMessagesAndTheQuestion) {
  use_http("chat_completions");
  double_.set_reply({.chunks = {testing::openai_stream({"好"}, LlmUsageCounts{7, 1})}});
  ChatSession stored = session();
  stored.title = "已命名";
  // Stores m1 to m10 with alternating roles, beginning with the user. That is two more than are
  // sent along, so m1 and m2 must be missing from the request.
  for (int i = 1; i <= 10; ++i) {
    stored.messages.push_back({i % 2 == 1 ? "user" : "assistant", "m" + std::to_string(i)});
  }
  ASSERT_TRUE(save_chat_session(stored));

  ASSERT_TRUE(send("潮汐").ok);
  const Json body = Json::parse(double_.last_request().body);
  const Json& sent = body["messages"];
  // One system prompt, eight earlier messages and the new question make ten.
  ASSERT_EQ(sent.size(), 10u);
  EXPECT_EQ(sent[0]["role"], "system");
  EXPECT_EQ(sent[0]["content"], kChatSystemPrompt);
  // The history starts at m3: sent[1] is m3 and sent[8] is m10, hence the offset of 2.
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(sent[i]["content"], "m" + std::to_string(i + 2));
  // The model gets the question wrapped in numbered snippets from the wiki, with the user's own
  // words at the end.
  const std::string question = sent[9]["content"].get<std::string>();
  EXPECT_TRUE(question.starts_with("知识库片段（编号用于引用）：\n\n[1] 潮汐")) << question;
  EXPECT_TRUE(question.ends_with("\n\n用户问题：潮汐")) << question;

  const ChatSession saved = session();
  // Ten stored messages plus the new question and its answer: the limit of eight applies to the
  // request, not to the session.
  EXPECT_EQ(saved.messages.size(), 12u);
  EXPECT_EQ(saved.title, "已命名");
  EXPECT_EQ(saved.prompt_tokens, 7u);
  EXPECT_EQ(saved.completion_tokens, 1u);
}

TEST_F(ChatSend, HttpAnswersStreamFragmentByFragmentInBothStyles) {
  const std::vector<std::string> fragments = {"潮汐", "由月球", "引起 [1]。"};
  for (const std::string mode : {"chat_completions", "anthropic_messages"}) {
    SCOPED_TRACE(mode);
    use_http(mode);
    const std::string stream = mode == "chat_completions" ? testing::openai_stream(fragments)
                                                          : testing::anthropic_stream(fragments);
    // Cut inside the events, so fragments never line up with what the network delivers.
    double_.set_reply({.chunks = testing::split_at(stream, {5, 90, 91, stream.size() - 3})});
    // Both rounds share one recorder and one session, so each round remembers where it began and
    // looks only at what was added.
    const std::size_t before = channel_.messages().size();
    const std::uint64_t estimated_before = session().estimated_calls;

    ASSERT_TRUE(send("潮汐").ok);
    const std::vector<Json> messages = channel_.messages();
    std::vector<std::string> texts;
    for (std::size_t at = before; at < messages.size(); ++at) {
      if (messages[at]["kind"] == "delta") texts.push_back(messages[at]["text"].get<std::string>());
    }
    // The fragments arrive exactly as the provider framed them, although the stream was cut at
    // other places; offsets 90 and 91 even leave a single byte between two cuts.
    EXPECT_EQ(texts, fragments);
    EXPECT_EQ(messages.back()["kind"], "done");
    EXPECT_EQ(messages.back()["estimated"], true);  // no usage reported: the counts are estimates
    EXPECT_EQ(session().messages.back().content, "潮汐由月球引起 [1]。");
    EXPECT_EQ(session().estimated_calls, estimated_before + 1);
  }
}

TEST_F(ChatSend, AnUnauthorizedReplyIsOneErrorEventAndTheSessionStaysAsItWas) {
  use_http("chat_completions");
  double_.set_reply(testing::json_reply(R"({"error":"bad key"})", 401));
  const std::string before = session_file();

  const auto answer = send("潮汐");
  // The command itself succeeds, because the model's failure has already been told over the
  // channel.
  ASSERT_TRUE(answer.ok);
  ASSERT_EQ(channel_.kinds(), std::vector<std::string>{"error"});
  EXPECT_EQ(channel_.messages()[0]["message"], R"(内部错误：模型返回 401 Unauthorized：{"error":"bad key"})");
  // The question is not stored either, so asking again does not leave it in the session twice.
  EXPECT_EQ(session_file(), before);
  // The cancel entry must be gone after a failure too, or a later chat_cancel would find a chat
  // that has ended.
  EXPECT_FALSE(app_.ai_state.chat_cancels.contains(session_id_));
}

TEST_F(ChatSend, CancelStopsAfterTheDeltaInFlightAndKeepsThePreviousMessages) {
  ChatSession stored = session();
  stored.messages = {{"user", "早先的问题"}, {"assistant", "早先的回答"}};
  ASSERT_TRUE(save_chat_session(stored));
  const auto mock = [](LlmConfig& llm) { llm.provider = "mock"; };
  const auto http = [this](LlmConfig& llm) {
    llm.provider = "custom";
    llm.base_url = double_.base_url();
    llm.api_mode = "chat_completions";
  };
  double_.set_reply({.chunks = {testing::openai_stream({"一", "二", "三"}, LlmUsageCounts{40, 2})}});
  const struct {
    const char* label;
    std::function<void(LlmConfig&)> provider;
    bool counts_tokens;  // cut short, the exchange is estimated from what was said so far
  } cases[] = {{"mock", mock, false}, {"http", http, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    use_llm(c.provider);
    channel_ = ChannelRecorder();
    // The user cancels as the first fragment arrives.
    channel_.on_post([&](const Json& message) {
      // The recorder is still empty while it handles its first message, so the cancel is sent
      // exactly once, with the send still under way. The first delta is recorded all the same, and
      // the second never comes.
      if (message["kind"] == "delta" && channel_.messages().empty()) {
        EXPECT_TRUE(call("chat_cancel", {{"session_id", session_id_}}).value.get<bool>());
      }
      return true;
    });
    // Read anew in each round, since both cases work on the same session and the first may have
    // changed it.
    const std::uint64_t tokens_before = session().prompt_tokens;

    ASSERT_TRUE(send("新问题").ok);
    EXPECT_EQ(channel_.kinds(), (std::vector<std::string>{"delta", "cancelled"}));
    EXPECT_EQ(channel_.messages()[1]["session_id"], session_id_);
    const ChatSession saved = session();
    // Neither the new question nor the partial answer is kept; the session still holds the two
    // earlier messages.
    ASSERT_EQ(saved.messages.size(), 2u);
    EXPECT_EQ(saved.messages[1].content, "早先的回答");
    // The comparison must come out as the case says: the prompt count grows for the HTTP provider
    // and does not for the mock.
    EXPECT_EQ(saved.prompt_tokens > tokens_before, c.counts_tokens);
    EXPECT_EQ(saved.title, "新问题");  // the first question's title is kept
    EXPECT_FALSE(app_.ai_state.chat_cancels.contains(session_id_));
  }
}

TEST_F(ChatSend, AnAnswerCutShortByALostChannelIsSavedMarkedAsIncomplete) {
  use_llm([](LlmConfig& llm) { llm.provider = "mock"; });
  int deltas_taken = 0;
  // Returning false tells the sender that the channel is lost. Only deltas are counted: the first
  // two are taken, the third is refused, and other kinds would still be accepted.
  channel_.on_post([&](const Json& message) { return message["kind"] != "delta" || ++deltas_taken <= 2; });

  ASSERT_TRUE(send("潮汐").ok);
  // After the refusal nothing more is posted, neither citations nor done.
  EXPECT_EQ(channel_.kinds(), (std::vector<std::string>{"delta", "delta"}));
  const ChatSession saved = session();
  ASSERT_EQ(saved.messages.size(), 2u);
  // Two pieces of six characters make the twelve before the note. The refused third piece is not
  // part of the saved answer.
  EXPECT_EQ(saved.messages[1].content, "已根据 wiki 索引回" + std::string(kCutShortAnswerNote));
}

TEST_F(ChatSend, AnAnswerPastTheLimitIsSavedCutThenReportedAsAnError) {
  ChatSession stored = session();
  stored.messages = {{"user", "早先的问题"}, {"assistant", "早先的回答"}};
  ASSERT_TRUE(save_chat_session(stored));
  const std::string other_id = call("chat_new_session").value["id"].get<std::string>();
  use_http("chat_completions");
  constexpr std::size_t kLimit = 64 * 1024;
  app_.ai_state.chat_answer_limit = kLimit;
  // One fragment more than the limit holds; the stream would go on past it.
  const std::string piece(4096, 'a');
  // 65536 / 4096 = 16 fragments fill the limit exactly, and the stream offers 18. The seventeenth
  // has no room at all, so 16 deltas are followed directly by the error.
  const std::size_t pieces_in_limit = kLimit / piece.size();
  double_.set_reply({.chunks = {testing::openai_stream(std::vector<std::string>(pieces_in_limit + 2, piece))}});

  ASSERT_TRUE(send("潮汐").ok);
  std::vector<std::string> expected(pieces_in_limit, "delta");
  expected.push_back("error");
  ASSERT_EQ(channel_.kinds(), expected);
  EXPECT_EQ(channel_.messages().back()["message"], "内部错误：读取模型流失败：回答超过 65536 字节上限，已保存收到的部分");
  const ChatSession saved = session();
  // Unlike a cancelled or failed turn, this one keeps its question and the answer so far, after
  // the two earlier messages.
  ASSERT_EQ(saved.messages.size(), 4u);
  EXPECT_EQ(saved.messages[1].content, "早先的回答");
  EXPECT_EQ(saved.messages[2].content, "潮汐");
  EXPECT_EQ(saved.messages[3].content, std::string(kLimit, 'a') + std::string(kOverLimitAnswerNote));

  const auto listed = call("chat_list_sessions");
  ASSERT_TRUE(listed.ok) << listed.error_text();
  std::set<std::string> ids;
  for (const Json& listed_session : listed.value) ids.insert(listed_session["id"].get<std::string>());
  // Compared as sets, because the order of the list is not what is tested here.
  EXPECT_EQ(ids, (std::set<std::string>{session_id_, other_id}));
}

// The limit falls inside a fragment: the characters that fit whole are handed on and kept.
TEST_F(ChatSend, TheLimitCutsAFragmentBetweenCharacters) {
  use_http("chat_completions");
  double_.set_reply({.chunks = {testing::openai_stream({"潮汐", "由月球引起", "。"})}});
  LlmClient client{.config = load_app_config().llm};
  std::vector<std::string> taken;
  const std::vector<LlmMessage> messages = {{"user", "潮汐"}};
  // Calls the streaming function directly to give it a limit of 10 bytes. The first fragment takes
  // 6 of them, two characters of three bytes each, which leaves 4 for the second.
  const auto answer = stream_chat_answer(
      client, messages, [] { return false; },
      [&](std::string_view fragment) {
        taken.emplace_back(fragment);
        return true;
      },
      10);
  ASSERT_TRUE(answer) << render_app_error(answer.error());
  // Of the second fragment's five characters one fits in the remaining 4 bytes. The last byte
  // stays unused, since half a character would be invalid UTF-8, so the text ends at 9 bytes.
  EXPECT_EQ(taken, (std::vector<std::string>{"潮汐", "由"}));
  EXPECT_EQ(answer->text, "潮汐由");
  EXPECT_TRUE(answer->over_limit);
}

TEST_F(ChatSend, AHungProviderEndsAtTheConfiguredTimeOut) {
  use_http("chat_completions");
  use_llm([](LlmConfig& llm) { llm.timeout_ms = 200; });
  // With a stall after zero chunks the provider accepts the request and sends nothing, so only the
  // 200 ms time-out can end the turn.
  double_.set_reply({.chunks = {testing::openai_stream({"never"})}, .stall_after_chunks = 0});
  const std::string before = session_file();

  ASSERT_TRUE(send("潮汐").ok);
  ASSERT_EQ(channel_.kinds(), std::vector<std::string>{"error"});
  EXPECT_TRUE(channel_.messages()[0]["message"].get<std::string>().starts_with("内部错误：")) << channel_.messages()[0];
  EXPECT_EQ(session_file(), before);
}

// The `claude` client, played by the fake on a test PATH.
TEST_F(ChatSend, CommandLineClientStreamsAndItsFailureIsAnErrorEvent) {
  testing::TempDir bin;
  fs::create_symlink(testing::build_dir() / "fake-claude", bin.path() / "claude");
  // The PATH holds this folder alone, so a real client installed on the machine cannot be started
  // by mistake.
  testing::ScopedEnv path("PATH", bin.path().string());
  use_llm([](LlmConfig& llm) { llm.provider = "claude-code-cli"; });
  // Builds one scenario line that makes the fake print a text delta event. The text goes into the
  // JSON unescaped, so it must contain no quotes or backslashes.
  const auto delta = [](const std::string& text) {
    return R"(out {"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":")" +
           text + R"("}}})";
  };

  bin.write("ok", "read-stdin\n" + delta("潮汐") + "\n" + delta("来自月球") + "\n");
  {
    // The inner block ends this setting before the failing scenario is set further down.
    testing::ScopedEnv scenario("FAKE_CLAUDE_SCENARIO", (bin.path() / "ok").string());
    ASSERT_TRUE(send("潮汐").ok);
  }
  EXPECT_EQ(deltas(), (std::vector<std::string>{"潮汐", "来自月球"}));
  EXPECT_EQ(channel_.kinds().back(), "done");
  EXPECT_EQ(session().messages.back().content, "潮汐来自月球");

  const std::string before = session_file();
  // A fresh recorder, so that the kinds checked below come from the failing run alone.
  channel_ = ChannelRecorder();
  bin.write("fails", "read-stdin\nerr no login\nexit 2\n");
  testing::ScopedEnv scenario("FAKE_CLAUDE_SCENARIO", (bin.path() / "fails").string());
  ASSERT_TRUE(send("再问").ok);
  ASSERT_EQ(channel_.kinds(), std::vector<std::string>{"error"});
  // Exit code and error output of the client both reach the user: "exit 2" gives the number and
  // "err no login" the text.
  EXPECT_EQ(channel_.messages()[0]["message"], "内部错误：Claude Code CLI 退出码 2：no login");
  EXPECT_EQ(session_file(), before);
}

}  // namespace
}  // namespace brenlo
