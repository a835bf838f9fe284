/*
 * Exercises how chat sessions are read from JSON text, written back, titled and given ids, and
 * then how they are stored and served through the chat commands. The first tests call those
 * functions directly on strings. The later ones use a fixture with an isolated home: they plant
 * files or save sessions, run a command by name, and compare its answer with what is on disk. A
 * session is one JSON file, named by its id, in a folder under `chat` named by its sanitized
 * repository id. The id rules tested early are therefore the ones that keep the later file access
 * inside that folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/chat_session_store.h"
#include "config/app_config.h"
#include "support/call_command.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::read_text;

namespace fs = std::filesystem;
using testing::call_command;

// A session text with the five required keys, and `extra` members after them.
std::string session_text(const std::string& extra = "") {
  // The raw literal leaves the object open so that `extra` can add members before the closing
  // brace. A non-empty `extra` must therefore begin with a comma, as in `,"pinned":true`.
  return R"({"id":"s","repo_id":"r","title":"t","created_at":"c","updated_at":"u")" + extra + "}";
}

// Each case either must parse or must fail with a message containing the given fragment. Matching
// only a fragment leaves the wording around it free to change.
TEST(ChatSessionReading, FollowsTheRulesOfTheStoredFile) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> error;  // a part of the reader's message; nullopt when it reads
  };
  // Several cases sit right beside an accepted one. 18446744073709551616 is 2^64, one more than a
  // u64 holds, while the next test reads 18446744073709551615. White space may follow the value,
  // but an `x` or a second object may not. Unknown keys are skipped, yet a repeated known key is
  // an error, inside a message as well as at the top level, rather than one value silently
  // winning.
  const std::vector<Case> cases = {
      {"the five texts alone", session_text(), std::nullopt},
      {"unknown keys skipped", session_text(R"(,"pinned":true,"extra":{"a":[1]})"), std::nullopt},
      {"white space after the value", session_text() + " \n\t ", std::nullopt},
      {"missing id", R"({"repo_id":"r","title":"t","created_at":"c","updated_at":"u"})", "missing field `id`"},
      {"missing updated_at", R"({"id":"s","repo_id":"r","title":"t","created_at":"c"})",
       "missing field `updated_at`"},
      {"title not a text", R"({"id":"s","repo_id":"r","title":null,"created_at":"c","updated_at":"u"})",
       "expected a string"},
      {"repeated top-level key", session_text(R"(,"title":"again")"), "same key twice"},
      {"repeated key inside a message", session_text(R"(,"messages":[{"role":"user","role":"x","content":"c"}])"),
       "same key twice"},
      {"negative counter", session_text(R"(,"prompt_tokens":-1)"), "expected u64"},
      {"fractional counter", session_text(R"(,"estimated_calls":1.5)"), "expected u64"},
      {"counter beyond 64 bits", session_text(R"(,"completion_tokens":18446744073709551616)"), "expected u64"},
      {"text after the value", session_text() + "x", "parse error"},
      {"a second value after the first", session_text() + "{}", "parse error"},
      {"messages null", session_text(R"(,"messages":null)"), "expected a sequence"},
      {"message without content", session_text(R"(,"messages":[{"role":"user"}])"), "missing field `content`"},
      {"message not an object", session_text(R"(,"messages":["hi"])"), "expected struct ChatMessage"},
      {"not an object", "[]", "expected struct ChatSession"},
      {"empty text", "", "parse error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto session = parse_chat_session(c.text);
    if (!c.error) {
      // The streamed part is evaluated only when the expectation fails, so error() is not asked of
      // a session that parsed.
      EXPECT_TRUE(session.has_value()) << session.error();
    } else {
      // ASSERT stops the test before error() is asked of a result that holds a session.
      ASSERT_FALSE(session.has_value());
      EXPECT_NE(session.error().find(*c.error), std::string::npos) << session.error();
    }
  }
}

// The list and the counters are optional on reading, unlike the five texts. The second half shows
// that values which are present are not replaced by those defaults.
TEST(ChatSessionReading, AbsentListAndCountersTakeTheirDefaults) {
  const auto bare = parse_chat_session(session_text());
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->messages.empty());
  EXPECT_EQ(bare->prompt_tokens, 0u);
  EXPECT_EQ(bare->completion_tokens, 0u);
  EXPECT_EQ(bare->estimated_calls, 0u);

  // The two raw strings join into one, so the first ends with the comma that follows the array.
  // The largest u64 would be rounded if the reader passed it through a double, which makes it a
  // check of exact integer reading.
  const auto full = parse_chat_session(session_text(
      R"(,"messages":[{"role":"user","content":"问"},{"role":"tool","content":""}],)"
      R"("prompt_tokens":18446744073709551615,"completion_tokens":7,"estimated_calls":2)"));
  ASSERT_TRUE(full.has_value()) << full.error();
  ASSERT_EQ(full->messages.size(), 2u);
  EXPECT_EQ(full->messages[0].content, "问");
  EXPECT_EQ(full->messages[1].role, "tool");  // any role is kept as read
  EXPECT_EQ(full->prompt_tokens, 18446744073709551615u);
  EXPECT_EQ(full->completion_tokens, 7u);
  EXPECT_EQ(full->estimated_calls, 2u);
}

// Pins the stored text exactly: two-space indentation, a fixed key order, and empty or zero
// members written out rather than left out.
TEST(ChatSessionWriting, WritesKeysInOrderWithoutAFinalLineBreak) {
  ChatSession session{.id = "chat-1-0", .repo_id = "repo-a", .title = "新对话", .created_at = "2026-01-31 08:05:09 UTC",
                      .updated_at = "2026-01-31 08:05:09 UTC"};
  EXPECT_EQ(serialize_chat_session(session),
            "{\n"
            "  \"id\": \"chat-1-0\",\n"
            "  \"repo_id\": \"repo-a\",\n"
            "  \"title\": \"新对话\",\n"
            "  \"created_at\": \"2026-01-31 08:05:09 UTC\",\n"
            "  \"updated_at\": \"2026-01-31 08:05:09 UTC\",\n"
            "  \"messages\": [],\n"
            "  \"prompt_tokens\": 0,\n"
            "  \"completion_tokens\": 0,\n"
            "  \"estimated_calls\": 0\n"
            "}");

  // The quote and the line break in the first message survive the round trip below only if writing
  // escapes them and reading undoes it.
  session.messages = {{"user", "a \"quoted\"\nline"}, {"assistant", "答"}};
  session.prompt_tokens = 10;
  session.estimated_calls = 1;
  const std::string text = serialize_chat_session(session);
  // The fragment ends before the content's value, so it checks the nesting of a message without
  // fixing how the value is escaped.
  EXPECT_NE(text.find("    {\n      \"role\": \"user\",\n      \"content\": "), std::string::npos) << text;
  const auto back = parse_chat_session(text);
  ASSERT_TRUE(back.has_value()) << back.error();
  // Writing the parsed session again and comparing the texts covers all members at once: a lost
  // message or a changed counter would give a different text.
  EXPECT_EQ(serialize_chat_session(*back), text);
}

// Leading blank lines are passed over, the chosen line is trimmed, and the result is cut to 24
// characters. In the long Chinese case those 24 characters take 72 bytes, so a cut at 24 bytes
// would keep only eight of them. The ideographic space U+3000 is trimmed too, although it is not
// ASCII. A question with nothing but white space gets the default title.
TEST(ChatSessionTitle, TakesTheFirstLineOfTheQuestion) {
  const struct {
    std::string question;
    std::string title;
  } cases[] = {
      {"\n  \nHow does ingest work?\nsecond line", "How does ingest work?"},
      {"short\r\nnext", "short"},
      {"  padded line  \t\nnext", "padded line"},
      {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx"},           // 30 characters cut to 24
      {"知识库知识库知识库知识库知识库知识库知识库知识库知识", "知识库知识库知识库知识库知识库知识库知识库知识库"},  // characters, not bytes
      {"\u3000全角空格\u3000", "全角空格"},
      {"", "新对话"},
      {" \n\t\r\n", "新对话"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(session_title_from_question(c.question), c.title) << c.question;
  }
}

TEST(ChatSessionIds, NewIdsHaveTheirFormAndNeverRepeat) {
  const std::regex form("chat-([0-9a-f]+)-([0-9]+)");
  std::set<std::string> seen;
  // Empty until the first id is seen, so the test does not depend on where the counter starts.
  std::optional<unsigned long long> last_counter;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = new_chat_session_id();
    // The match results point into `id`, so the string has to stay alive and unchanged while
    // `parts` is used.
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(id, parts, form)) << id;
    EXPECT_TRUE(is_valid_chat_session_id(id)) << id;
    EXPECT_NE(parts[1].str().front(), '0') << id;  // hexadecimal without leading zeros
    // The counter part alone keeps ids of one nanosecond apart: it grows by one per id.
    const unsigned long long counter = std::stoull(parts[2].str());
    if (last_counter) {
      // The exact step holds only while nothing else in the process makes ids during the loop.
      EXPECT_EQ(counter, *last_counter + 1) << id;
    }
    last_counter = counter;
    seen.insert(id);
  }
  // The set drops duplicates, so a size of 1000 means that all ids differ.
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(ChatSessionIds, OnlyIdsThatStayInTheFolderAreValid) {
  // Any `..` makes an id invalid, even inside a name such as `x..y`, and so does a slash, a
  // backslash or a NUL. A single dot passes, because with the extension added it is the plain file
  // name `..json`. The NUL case gives its length explicitly, since a string built from the bare
  // literal would end at `a`.
  const struct {
    std::string id;
    bool valid;
  } cases[] = {
      {"chat-18f-0", true}, {".", true},          {"a.b", true},          {"", false},
      {"..", false},        {"../x", false},      {"a/b", false},         {"/etc/passwd", false},
      {"..\\x", false},     {"a\\b", false},      {"x..y", false},        {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_chat_session_id(c.id), c.valid) << c.id;
}

TEST(ChatSessionIds, RepositoryIdsBecomeOneFolderName) {
  // A replaced character becomes one underscore however many bytes it has: `α` takes two bytes and
  // the emoji four, yet each gives a single `_`. Dots are replaced as well, so `..` cannot survive
  // as a folder name. An empty id stays empty.
  const struct {
    std::string repository_id;
    std::string folder;
  } cases[] = {
      {"repo-18f3a2-0", "repo-18f3a2-0"}, {"team/α", "team__"}, {"..", "__"},
      {"a\\b c", "a_b_c"},                {"😀x", "_x"},        {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_repository_id(c.repository_id), c.folder) << c.repository_id;
}

// An isolated configuration whose active repository is `repository_id` (none when nullopt).
class ChatSessionCommands : public ::testing::Test {
 protected:
  // Replaces the whole repository list with one entry. With nullopt the list still holds
  // `repo-other` but none is active, so a command then fails for the missing choice and not for an
  // empty list. A failed ASSERT here leaves only this helper; a test that calls it from its body
  // goes on.
  void use_repository(std::optional<std::string> repository_id) {
    ASSERT_TRUE(update_app_config([&](AppConfig& config) -> Result<void> {
      config.repositories = {Repository{.id = repository_id.value_or("repo-other"), .name = "r",
                                        .kind = RepositoryKind::Remote}};
      config.active_repository_id = repository_id;
      return {};
    }));
  }
  void SetUp() override {
    use_repository(kRepository);
  }

  // Uses the same sanitizing function as the code under test, so the tests about sanitizing spell
  // out the expected folder names by hand instead.
  fs::path folder_of(const std::string& repository_id) const {
    return home_.app_dir() / "chat" / sanitize_repository_id(repository_id);
  }
  fs::path folder() const { return folder_of(kRepository); }

  // Puts a file into the active repository's session folder as another program would.
  void put(const fs::path& path, const std::string& text) const {
    fs::create_directories(path.parent_path());
    // Binary mode keeps bytes such as `\xff\xfe` and line breaks as given. The temporary stream is
    // closed at the end of the statement, so the file is complete when this returns.
    std::ofstream(path, std::ios::binary) << text;
  }

  testing::Answer call(const std::string& name, Json payload = Json::object()) {
    return testing::call_bound_command(app_, name, std::move(payload));
  }

  // Times are given as text instead of read from a clock, which lets a test decide the order of
  // its sessions.
  ChatSession stored(const std::string& id, const std::string& updated_at) const {
    return ChatSession{.id = id, .repo_id = kRepository, .title = id, .created_at = updated_at,
                       .updated_at = updated_at};
  }

  // Holds only characters that sanitizing keeps, so the folder name equals the id.
  static constexpr const char* kRepository = "repo-18f3a2-0";
  // Declared before `app_`, so it is constructed first and destroyed last.
  testing::IsolatedHome home_;
  AppContext app_;
};

// A null title counts as no title and gets the default, while an empty one is the caller's choice
// and stays empty.
TEST_F(ChatSessionCommands, NewSessionIsSavedWithItsTitle) {
  const struct {
    const char* name;
    Json payload;
    std::string title;
  } cases[] = {
      {"no title", Json::object(), "新对话"},
      {"null title", Json{{"title", nullptr}}, "新对话"},
      {"empty title stays empty", Json{{"title", ""}}, ""},
      {"title kept untrimmed", Json{{"title", "  笔记 "}}, "  笔记 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto created = call("chat_new_session", c.payload);
    ASSERT_TRUE(created.ok) << created.error_text();
    const Json& session = created.value;
    EXPECT_EQ(session["title"], c.title);
    EXPECT_EQ(session["repo_id"], kRepository);
    // Equal times mean that creation sets both from one value; two clock readings could fall on
    // either side of a second.
    EXPECT_EQ(session["created_at"], session["updated_at"]);
    EXPECT_TRUE(std::regex_match(session["created_at"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)")));
    EXPECT_EQ(session["messages"], Json::array());
    EXPECT_EQ(session["estimated_calls"], 0);

    const fs::path file = folder() / (session["id"].get<std::string>() + ".json");
    // The file must be exactly the answer in its indented form, so the caller sees neither more
    // nor less than what was stored.
    EXPECT_EQ(read_text(file), dump_pretty(session));
    const auto got = call("chat_get_session", {{"session_id", session["id"]}});
    ASSERT_TRUE(got.ok) << got.error_text();
    EXPECT_EQ(got.value, session);
  }
}

// The ids in the payloads are well formed, so the missing repository is the only possible cause of
// the error. The last check shows that the refusal comes before any folder is created.
TEST_F(ChatSessionCommands, EveryCommandNeedsAnActiveRepository) {
  use_repository(std::nullopt);
  const struct {
    const char* command;
    Json payload;
  } cases[] = {
      {"chat_new_session", Json::object()},
      {"chat_list_sessions", Json::object()},
      {"chat_get_session", Json{{"session_id", "chat-1-0"}}},
      {"chat_delete_session", Json{{"session_id", "chat-1-0"}}},
  };
  for (const auto& c : cases) {
    const auto answer = call(c.command, c.payload);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.error_text(), "参数不合法：尚未选择仓库") << c.command;
  }
  EXPECT_FALSE(fs::exists(home_.app_dir() / "chat"));
}

TEST_F(ChatSessionCommands, ListIsNewestFirstAndKeepsAsideWhatItCannotRead) {
  // Listing before anything was saved is not an error: it answers an empty array and creates the
  // folder.
  const auto empty = call("chat_list_sessions");
  ASSERT_TRUE(empty.ok) << empty.error_text();
  EXPECT_EQ(empty.value, Json::array());
  EXPECT_TRUE(fs::is_directory(folder()));

  // Saved in an order that is neither by time nor by name, so the expected result cannot come
  // about by accident.
  for (const auto& [id, updated_at] : std::vector<std::pair<std::string, std::string>>{
           {"old", "2026-01-01 00:00:00 UTC"},
           {"new", "2026-03-01 00:00:00 UTC"},
           {"tie-a", "2026-02-01 00:00:00 UTC"},
           {"tie-b", "2026-02-01 00:00:00 UTC"},
           {"tie-c", "2026-02-01 00:00:00 UTC"}}) {
    ASSERT_TRUE(save_chat_session(stored(id, updated_at)));
  }
  // A file keeps its own id even when its name says otherwise.
  ChatSession renamed = stored("inner-id", "2025-12-31 00:00:00 UTC");
  put(folder() / "outer-name.json", serialize_chat_session(renamed));
  put(folder() / "x.json", "{not json");
  // This file and `z.tmp` carry the latest times of all, so they would head the list if the
  // `.json` ending were compared without regard to case or not checked.
  put(folder() / "y.JSON", serialize_chat_session(stored("upper", "2027-01-01 00:00:00 UTC")));
  put(folder() / "z.tmp", serialize_chat_session(stored("temp", "2027-01-01 00:00:00 UTC")));
  put(folder() / "bad.json", "\xff\xfe");
  // Beyond the size the reader takes: a session written before answers had a bound.
  put(folder() / "huge.json", "");
  // One byte past the bound of 67108864. Resizing makes the length without the test having to
  // build that much text.
  fs::resize_file(folder() / "huge.json", (64 << 20) + 1);
  // A folder with a matching name must be neither read as a session nor set aside.
  fs::create_directory(folder() / "dir.json");

  // The sessions with equal times keep the order in which the folder lists them.
  std::vector<std::string> tie_order;
  // Read only after the last entry was added, because the iteration order is unspecified and may
  // change when the folder does. Matching it requires a sort that keeps equal elements in place.
  for (const auto& entry : fs::directory_iterator(folder())) {
    const std::string stem = entry.path().stem().string();
    if (stem.starts_with("tie-")) tie_order.push_back(stem);
  }
  // The times have a fixed width with the year first, so comparing them as text orders them by
  // time: March, the three from February, January, then December of the year before.
  std::vector<std::string> expected = {"new"};
  expected.insert(expected.end(), tie_order.begin(), tie_order.end());
  expected.insert(expected.end(), {"old", "inner-id"});

  const auto listed = call("chat_list_sessions");
  ASSERT_TRUE(listed.ok) << listed.error_text();
  std::vector<std::string> ids;
  for (const Json& session : listed.value) ids.push_back(session["id"]);
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(listed.value[0], chat_session_to_json(stored("new", "2026-03-01 00:00:00 UTC")));

  // What could not be read is kept beside its old name, byte for byte; the folder stays as it was.
  std::map<std::string, fs::path> kept;
  for (const auto& entry : fs::directory_iterator(folder())) {
    const std::string name = entry.path().filename().string();
    // The part before the mark is the old file name, such as `x.json`, and serves as the key; what
    // follows the mark is not fixed by this test.
    const std::size_t mark = name.find(".damaged-");
    if (mark != std::string::npos) kept[name.substr(0, mark)] = entry.path();
  }
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(read_text(kept["x.json"]), "{not json");
  EXPECT_EQ(read_text(kept["bad.json"]), "\xff\xfe");
  EXPECT_EQ(fs::file_size(kept["huge.json"]), (64u << 20) + 1);
  for (const char* gone : {"x.json", "bad.json", "huge.json"}) EXPECT_FALSE(fs::exists(folder() / gone)) << gone;
  EXPECT_TRUE(fs::is_directory(folder() / "dir.json"));
  EXPECT_TRUE(fs::exists(folder() / "y.JSON"));
  // Setting files aside must not disturb the sessions that were listed, so a second listing gives
  // the same answer.
  const auto again = call("chat_list_sessions");
  ASSERT_TRUE(again.ok) << again.error_text();
  EXPECT_EQ(again.value, listed.value);
}

// The given id selects the file name; the id stored inside the file plays no part in the lookup.
TEST_F(ChatSessionCommands, GetAndDeleteAddressTheFileNamedByTheGivenId) {
  ChatSession session = stored("inner-id", "2026-01-01 00:00:00 UTC");
  put(folder() / "outer-name.json", serialize_chat_session(session));

  const auto by_name = call("chat_get_session", {{"session_id", "outer-name"}});
  ASSERT_TRUE(by_name.ok) << by_name.error_text();
  EXPECT_EQ(by_name.value["id"], "inner-id");

  const auto by_inner_id = call("chat_get_session", {{"session_id", "inner-id"}});
  EXPECT_FALSE(by_inner_id.ok);
  EXPECT_EQ(by_inner_id.error_text(), "参数不合法：会话不存在：inner-id");

  // Deleting a session that has no file succeeds with the same null answer as a real deletion, so
  // a repeated delete does no harm. The file that merely contains this id must stay.
  const auto missing = call("chat_delete_session", {{"session_id", "inner-id"}});
  ASSERT_TRUE(missing.ok) << missing.error_text();
  EXPECT_EQ(missing.value, nullptr);
  EXPECT_TRUE(fs::exists(folder() / "outer-name.json"));

  const auto deleted = call("chat_delete_session", {{"session_id", "outer-name"}});
  ASSERT_TRUE(deleted.ok) << deleted.error_text();
  EXPECT_EQ(deleted.value, nullptr);
  EXPECT_FALSE(fs::exists(folder() / "outer-name.json"));
}

TEST_F(ChatSessionCommands, GetTellsAMissingSessionFromADamagedOne) {
  put(folder() / "damaged.json", session_text(R"(,"prompt_tokens":-3)"));
  // The lone byte 0xE9 is not valid UTF-8. Such a file is answered as a missing session, while
  // text that fails to parse gives an internal error with the reader's message.
  put(folder() / "latin1.json", "{\"id\":\"\xe9\"}");
  const struct {
    std::string id;
    std::string error;
  } cases[] = {
      {"nothing-here", "参数不合法：会话不存在：nothing-here"},
      {"latin1", "参数不合法：会话不存在：latin1"},
      {"damaged", "内部错误：读取会话失败：invalid value: integer `-3`, expected u64"},
  };
  for (const auto& c : cases) {
    const auto answer = call("chat_get_session", {{"session_id", c.id}});
    EXPECT_FALSE(answer.ok) << c.id;
    EXPECT_EQ(answer.error_text(), c.error);
  }
}

TEST_F(ChatSessionCommands, IdsThatTryToLeaveTheFolderAreRefused) {
  // Files the ids below would reach if they were joined to the folder as they are.
  const fs::path beside = folder().parent_path() / "x.json";
  // From the session folder, `../x` leads to `chat/x.json` and `../../brenlo-config` leads here.
  // Both targets exist, so an id that slipped through would show as a success or a lost file, not
  // as a session that was not found.
  const fs::path above = home_.app_dir() / "brenlo-config.json";
  put(beside, serialize_chat_session(stored("x", "2026-01-01 00:00:00 UTC")));
  const std::string config_before = read_text(above);

  for (const std::string id : {"../x", "../../brenlo-config", "..", "a/b", "..\\x", "/tmp/x", ""}) {
    for (const char* command : {"chat_get_session", "chat_delete_session"}) {
      const auto answer = call(command, {{"session_id", id}});
      EXPECT_FALSE(answer.ok) << command << " " << id;
      EXPECT_EQ(answer.error_text(), "参数不合法：非法的会话 ID") << command << " " << id;
    }
  }
  EXPECT_TRUE(fs::exists(beside));
  EXPECT_EQ(read_text(above), config_before);

  ChatSession escaping = stored("../escaped", "2026-01-01 00:00:00 UTC");
  // Saving checks the id on its own, since a session can reach it without passing through a
  // command. Unchecked, this one would land in `chat/escaped.json`.
  const auto saved = save_chat_session(escaping);
  ASSERT_FALSE(saved);
  EXPECT_EQ(render_app_error(saved.error()), "参数不合法：非法的会话 ID");
  EXPECT_FALSE(fs::exists(folder().parent_path() / "escaped.json"));
}

TEST_F(ChatSessionCommands, RepositoryIdCannotLeaveTheChatFolder) {
  // Each of the five characters becomes an underscore, which gives the folder `_____` directly
  // under `chat`.
  use_repository("../..");
  const auto created = call("chat_new_session");
  ASSERT_TRUE(created.ok) << created.error_text();
  EXPECT_TRUE(fs::exists(home_.app_dir() / "chat" / "_____" / (created.value["id"].get<std::string>() + ".json")));

  use_repository("team/α");
  ASSERT_TRUE(call("chat_new_session").ok);
  EXPECT_TRUE(fs::is_directory(home_.app_dir() / "chat" / "team__"));
  const auto listed = call("chat_list_sessions");
  ASSERT_TRUE(listed.ok) << listed.error_text();
  ASSERT_EQ(listed.value.size(), 1u);  // the other repository's session stays in its own folder
  // Only the folder name is sanitized; the session keeps the repository id as it was configured.
  EXPECT_EQ(listed.value[0]["repo_id"], "team/α");
}

// The commands work on the active repository, but a save follows the session's own `repo_id`, even
// when that repository is not in the configuration.
TEST_F(ChatSessionCommands, SaveGoesToTheFolderOfTheSessionsOwnRepository) {
  ChatSession other = stored("chat-9-0", "2026-01-01 00:00:00 UTC");
  other.repo_id = "repo-elsewhere";
  ASSERT_TRUE(save_chat_session(other));
  EXPECT_TRUE(fs::exists(folder_of("repo-elsewhere") / "chat-9-0.json"));
  EXPECT_FALSE(fs::exists(folder() / "chat-9-0.json"));
}

TEST_F(ChatSessionCommands, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  ChatSession session = stored("chat-a-0", "2026-01-01 00:00:00 UTC");
  ASSERT_TRUE(save_chat_session(session));
  const fs::path file = folder() / "chat-a-0.json";
  const std::string old_text = read_text(file);
  // A reader that opened the old file keeps reading it whole: the new text is a new file put in
  // its place, never written into the old one.
  const fs::path reader_view = folder() / "reader-view";
  // A hard link is a second name for the same file data. A save that wrote into the old file would
  // change what is read through this link.
  fs::create_hard_link(file, reader_view);

  session.messages = {{"user", "q"}, {"assistant", std::string(100000, 'a')}};
  session.updated_at = "2026-01-02 00:00:00 UTC";
  ASSERT_TRUE(save_chat_session(session));
  EXPECT_EQ(read_text(file), serialize_chat_session(session));
  EXPECT_EQ(read_text(reader_view), old_text);

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // A temporary file left behind would be a third name here.
  EXPECT_EQ(names, (std::vector<std::string>{"chat-a-0.json", "reader-view"}));
}

TEST_F(ChatSessionCommands, SaveRefusesAFileTheReaderCouldNotTakeAndKeepsTheOldOne) {
  ChatSession session = stored("chat-big-0", "2026-01-01 00:00:00 UTC");
  ASSERT_TRUE(save_chat_session(session));
  const std::string old_text = read_text(folder() / "chat-big-0.json");
  // Each control character is written as a six-byte escape: 11 MiB of them pass 64 MiB.
  session.messages = {{"user", "q"}, {"assistant", std::string(std::size_t{11} << 20, '\x01')}};
  // 11 MiB is 11534336 characters, and six bytes for each make 69206016, above the limit of
  // 67108864. The raw content alone is far below it, so the size that counts is that of the
  // written text.
  const auto refused = save_chat_session(session);
  ASSERT_FALSE(refused);
  EXPECT_EQ(render_app_error(refused.error()), "内部错误：写入会话失败：会话超过 67108864 字节上限");
  EXPECT_EQ(read_text(folder() / "chat-big-0.json"), old_text);
  EXPECT_TRUE(load_chat_session("chat-big-0"));
}

TEST_F(ChatSessionCommands, FailedSaveKeepsTheOldFile) {
  // The longest name the file system allows: the temporary file beside it cannot be made.
  ChatSession session = stored(std::string(250, 'l'), "2026-01-01 00:00:00 UTC");
  // 250 letters and the five of `.json` make 255 bytes, so a longer temporary name no longer fits.
  const fs::path file = folder() / (session.id + ".json");
  const std::string old_text = serialize_chat_session(session);
  // Written directly under its final name, because a save could not create this file in the first
  // place.
  put(file, old_text);

  session.messages = {{"user", "q"}};
  const auto refused = save_chat_session(session);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(render_app_error(refused.error()).starts_with("内部错误：写入会话失败："))
      << render_app_error(refused.error());
  EXPECT_EQ(read_text(file), old_text);
}

}  // namespace
}  // namespace brenlo
