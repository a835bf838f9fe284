// The repository commands through the dispatcher, as the front end calls them.
#include <gtest/gtest.h>

#include "config/app_config.h"
#include "core/config_command_test.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::TempDir;

// Builds the `input` arguments these tests send and finds repositories in the replies. A test goes
// through ok() where a command must succeed and through call() where it needs the error text, then
// reads config_text() or load_app_config() to see what was really stored.
class RepositoryCommands : public testing::ConfigCommandTest {
 protected:
  // Carries neither a `remote` nor a `proxy` block, so a repository made from it shows which
  // defaults the command fills in.
  static Json local_input(const std::string& name, const std::string& root) {
    return {{"name", name}, {"kind", "local"}, {"local", {{"root_path", root}, {"ignore", Json::array()}}}};
  }
  // `token` is a Json value and not a string, so that a test can send null as well as text: for an
  // update, null or blank text keeps the stored token.
  static Json remote_input(const std::string& name, Json token) {
    return {{"name", name},
            {"kind", "remote"},
            {"remote",
             {{"base_url", "https://svc.example"}, {"project_id", "p1"}, {"token", std::move(token)},
              {"timeout_ms", 5000}, {"verify_tls", true}}}};
  }
  // The result refers into `view`, so it must be used before `view` is assigned again; callers
  // that need it longer copy it.
  static const Json& find_named(const Json& view, const std::string& name) {
    for (const Json& repository : view["repositories"]) {
      if (repository["name"] == name) return repository;
    }
    // Static, because the function returns a reference: after a miss the caller still gets a
    // living null value, and the failure is recorded without ending the test here.
    static const Json none;
    ADD_FAILURE() << "no repository named " << name;
    return none;
  }
};

// Follows one repository from creation to deletion. The steps depend on each other: the default
// one is deleted while the new one is active, and the new one last, so that both kinds of deletion
// are seen.
TEST_F(RepositoryCommands, CreateListUpdateActivateAndDelete) {
  TempDir first_root;
  TempDir second_root;
  // Nothing was created yet, but the first listing already answers one default repository, and it
  // is the active one.
  Json view = ok("list_repositories");
  ASSERT_EQ(view["repositories"].size(), 1u);
  const std::string default_id = view["repositories"][0]["id"];
  EXPECT_EQ(view["repositories"][0]["name"], "本地仓库");
  EXPECT_EQ(view["active_id"], default_id);

  // The name goes in with blanks around it and comes back trimmed: "  笔记 " is stored as "笔记".
  view = ok("create_repository", {{"input", local_input("  笔记 ", first_root.path().string())}});
  ASSERT_EQ(view["repositories"].size(), 2u);
  // A copy, since `view` is assigned again before `created_at` is compared with the value after
  // the update.
  const Json created = view["repositories"][1];
  EXPECT_EQ(created["name"], "笔记");
  EXPECT_EQ(created["local"]["root_path"], first_root.path().string());
  EXPECT_EQ(view["active_id"], default_id) << "a second repository does not become active";
  const std::string id = created["id"];

  // Activating also puts the repository's settings into the data source, so get_data_source_config
  // must answer its root folder from here on.
  view = ok("set_active_repository", {{"id", id}});
  EXPECT_EQ(view["active_id"], id);
  EXPECT_EQ(ok("get_data_source_config")["offline"]["root_path"], first_root.path().string());

  // An update replaces name and root but keeps `id` and `created_at`. `updated` refers into this
  // reply and may not be used after the next assignment to `view`.
  view = ok("update_repository", {{"id", id}, {"input", local_input("笔记 2", second_root.path().string())}});
  const Json& updated = find_named(view, "笔记 2");
  EXPECT_EQ(updated["id"], id);
  EXPECT_EQ(updated["created_at"], created["created_at"]);
  EXPECT_EQ(ok("get_data_source_config")["offline"]["root_path"], second_root.path().string())
      << "updating the active repository updates the data source";

  view = ok("delete_repository", {{"id", default_id}});
  ASSERT_EQ(view["repositories"].size(), 1u);
  EXPECT_EQ(view["active_id"], id) << "deleting another repository keeps the active one";

  // With no repository left, the reply holds an empty list and a null active id. The file is read
  // through load_app_config() and not through list_repositories, because listing would put a
  // default repository back.
  view = ok("delete_repository", {{"id", id}});
  EXPECT_TRUE(view["repositories"].empty());
  EXPECT_TRUE(view["active_id"].is_null());
  const AppConfig after = load_app_config();
  EXPECT_FALSE(after.offline.root_path) << "no setting of the deleted repository stays behind";
  EXPECT_EQ(after.mode, DataSourceMode::Offline);

  // Listing an empty configuration makes a new default repository: it has the same name as the
  // first one, but no root folder and an id of its own.
  view = ok("list_repositories");
  ASSERT_EQ(view["repositories"].size(), 1u);
  EXPECT_EQ(view["repositories"][0]["name"], "本地仓库");
  EXPECT_TRUE(view["repositories"][0]["local"]["root_path"].is_null());
  EXPECT_NE(view["repositories"][0]["id"], default_id);
}

// Activating a remote repository brings its token into the data source settings as well, so
// deleting the repository has to clear the token in both places.
TEST_F(RepositoryCommands, DeletingTheLastRepositoryLeavesNoTokenBehind) {
  const std::string first = ok("list_repositories")["repositories"][0]["id"];
  const Json view = ok("create_repository", {{"input", remote_input("r", "tok-LAST1")}});
  const std::string remote = find_named(view, "r")["id"];
  ok("set_active_repository", {{"id", remote}});
  // The default repository goes first, which leaves the active remote one as the last. Its hint,
  // the last four characters of "tok-LAST1", shows that the data source still holds the token
  // before the final deletion.
  ok("delete_repository", {{"id", first}});
  EXPECT_EQ(ok("get_data_source_config")["remote"]["token_hint"], "…AST1");
  ok("delete_repository", {{"id", remote}});
  // The data source falls back to its defaults as a whole: offline mode, no token, no project and
  // the default address. The search through the raw file then covers every place a sealed token
  // could stand, since each sealed value starts with `enc:v1:`.
  const AppConfig config = load_app_config();
  EXPECT_EQ(config.mode, DataSourceMode::Offline);
  EXPECT_FALSE(config.remote.token);
  EXPECT_FALSE(config.remote.project_id);
  EXPECT_EQ(config.remote.base_url, "http://127.0.0.1:8000");
  EXPECT_EQ(config_text().find("enc:v1:"), std::string::npos);
}

// Pins the key order, the indentation and the reply shape, so that a change to how the
// configuration is written or shown does not pass unnoticed.
TEST_F(RepositoryCommands, TheFileKeepsItsLayoutAndReplyShapes) {
  TempDir root;
  // No listing comes before this. Creating also adds the default repository when there is none,
  // which is why "a" stands at index 1 below.
  ok("create_repository", {{"input", local_input("a", root.path().string())}});
  const std::string text = config_text();
  const Json file = Json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : file.items()) keys.push_back(key);
  // These keys are not in alphabetical order, so the comparison holds only while both the writer
  // and Json keep the order in which keys were inserted. A new setting has to be added here at its
  // place.
  EXPECT_EQ(keys, (std::vector<std::string>{"mode", "offline", "remote", "proxy", "locale", "repositories",
                                            "active_repository_id", "llm"}));
  keys.clear();
  for (const auto& [key, value] : file["repositories"][1].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "kind", "local", "remote", "proxy", "created_at",
                                            "updated_at"}));
  EXPECT_EQ(file.dump(2), text) << "two-space indentation, no trailing newline";

  const Json view = ok("list_repositories");
  // Ids and times differ from run to run and are taken from the file. Parsing the expected text
  // and dumping it again gives both sides the same compact form, while key order still counts. The
  // input had no `remote` or `proxy` block, so both show their defaults, and `has_token` and
  // `token_hint` stand where the file has the token.
  EXPECT_EQ(view["repositories"][1].dump(),
            Json::parse(R"({"id":")" + file["repositories"][1]["id"].get<std::string>() +
                        R"(","name":"a","kind":"local","local":{"root_path":")" + root.path().string() +
                        R"(","ignore":[]},"remote":{"base_url":"http://127.0.0.1:8000","project_id":null,)"
                        R"("timeout_ms":10000,"verify_tls":true,"has_token":false,"token_hint":null},)"
                        R"("proxy":{"enabled":false,"url":null,"bypass_local":false},"created_at":")" +
                        file["repositories"][1]["created_at"].get<std::string>() + R"(","updated_at":")" +
                        file["repositories"][1]["updated_at"].get<std::string>() + "\"}")
                .dump());
}

// Checks three places for one token: the reply, which shows a hint only, the raw file, which holds
// the sealed form, and the loaded configuration, which holds the clear text.
TEST_F(RepositoryCommands, ATokenIsStoredProtectedAndShownOnlyAsAHint) {
  ok("list_repositories");
  // The hint is made from the text without its outer blanks: the last four characters of the text
  // as sent would be "YZ1 ", but the hint ends in "XYZ1".
  Json view = ok("create_repository", {{"input", remote_input("远端", "  secret-token-XYZ1 ")}});
  const Json remote = find_named(view, "远端")["remote"];
  EXPECT_FALSE(remote.contains("token"));
  EXPECT_EQ(remote["has_token"], true);
  EXPECT_EQ(remote["token_hint"], "…XYZ1");
  EXPECT_EQ(config_text().find("secret-token"), std::string::npos);
  EXPECT_NE(config_text().find("\"token\": \"enc:v1:"), std::string::npos);
  const std::string id = find_named(view, "远端")["id"];

  // A view never holds the token, so a caller that edits another field has no token to send back.
  // Null, empty and blank text therefore all mean "keep the stored one" and must not clear it.
  for (const Json& keep : {Json(nullptr), Json(""), Json(" \t ")}) {
    view = ok("update_repository", {{"id", id}, {"input", remote_input("远端", keep)}});
    EXPECT_EQ(find_named(view, "远端")["remote"]["token_hint"], "…XYZ1") << keep.dump();
  }
  // Real text replaces the token. "abc" is shorter than the four characters a hint shows, so the
  // hint is the ellipsis alone; the loaded configuration proves that the new token did arrive.
  view = ok("update_repository", {{"id", id}, {"input", remote_input("远端", "abc")}});
  EXPECT_EQ(find_named(view, "远端")["remote"]["has_token"], true);
  EXPECT_EQ(find_named(view, "远端")["remote"]["token_hint"], "…") << "a short token never shows whole";
  EXPECT_EQ(load_app_config().repositories[1].remote.token, "abc");

  // On creation there is no stored token to keep, so the same blank text means that the repository
  // has none.
  view = ok("create_repository", {{"input", remote_input("blank", "  ")}});
  EXPECT_EQ(find_named(view, "blank")["remote"]["has_token"], false);
  EXPECT_TRUE(find_named(view, "blank")["remote"]["token_hint"].is_null());
}

// Each input has a readable shape but breaks a rule, and each refusal must leave the file byte for
// byte as it was.
TEST_F(RepositoryCommands, RefusalsAnswerTheirTextAndLeaveTheFileAlone) {
  TempDir root;
  TempDir sensitive;
  // Refused for a folder name on the way and not for its place: this tree lies in a temporary
  // folder, and "Etc" counts as the system folder name in spite of its capital letter.
  std::filesystem::create_directories(sensitive.path() / "Etc" / "notes");
  ok("create_repository", {{"input", local_input("taken", root.path().string())}});
  const std::string missing_root = (root.path() / "missing").string();
  const struct {
    Json input;
    std::string expected;
  } cases[] = {
      {local_input(" \u3000", root.path().string()), "参数不合法：仓库名称不能为空"},
      {{{"name", "r"}, {"kind", "remote"}, {"remote", {{"base_url", " "}, {"timeout_ms", 1}, {"verify_tls", true}}}},
       "参数不合法：远程仓库请填写服务地址"},
      {{{"name", "r"}, {"kind", "remote"}, {"remote", {{"base_url", "u"}, {"project_id", " "}, {"timeout_ms", 1}, {"verify_tls", true}}}},
       "参数不合法：远程仓库请填写项目 ID"},
      {{{"name", "l"}, {"kind", "local"}}, "参数不合法：本地仓库请填写或选择根目录"},
      {local_input(" taken\t", root.path().string()), "参数不合法：已存在同名仓库"},
      {local_input("home", home_.home().string()),
       "参数不合法：不允许把磁盘根目录、系统目录、用户主目录或程序数据目录设为资料库根目录"},
      {local_input("disk", "/"), "参数不合法：不允许把磁盘根目录、系统目录、用户主目录或程序数据目录设为资料库根目录"},
      {local_input("etc", (sensitive.path() / "Etc" / "notes").string()),
       "参数不合法：不允许把磁盘根目录、系统目录、用户主目录或程序数据目录设为资料库根目录"},
      {local_input("missing", missing_root), "参数不合法：仓库根目录不存在：" + missing_root},
      {local_input("relative", "notes"), "参数不合法：仓库根目录必须是绝对路径"},
  };
  // Read after "taken" was created, so that the duplicate case has something to collide with and
  // every comparison starts from the same file.
  const std::string before = config_text();
  for (const auto& c : cases) {
    const auto answer = call("create_repository", {{"input", c.input}});
    EXPECT_FALSE(answer.ok) << c.input.dump();
    EXPECT_EQ(answer.error_text(), c.expected) << c.input.dump();
    EXPECT_EQ(config_text(), before) << c.input.dump();
  }
  // This one also uses the root folder of "taken" and is accepted, so two repositories may share a
  // folder as long as their names differ.
  EXPECT_TRUE(call("create_repository", {{"input", local_input("TAKEN", root.path().string())}}).ok)
      << "names differ by letter case";
}

// The three commands that take an id must answer an unknown one with the same text and change
// nothing.
TEST_F(RepositoryCommands, UnknownIdsAreRefused) {
  const std::string id = ok("list_repositories")["repositories"][0]["id"];
  const std::string before = config_text();
  for (const std::string command : {"update_repository", "delete_repository", "set_active_repository"}) {
    // The id with a blank added shows that ids are matched exactly, not trimmed as names are.
    // Bytes that are not UTF-8 are simply an id nobody has, so the answer is the same.
    for (const std::string& unknown : {id + " ", std::string("repo-0-0"), std::string("\xFF\xFE")}) {
      Json payload = {{"id", unknown}};
      // Only the update takes an `input`. It gets a valid one, so the id is the only reason left
      // to refuse.
      if (command == "update_repository") payload["input"] = remote_input("x", nullptr);
      const auto answer = call(command, payload);
      EXPECT_EQ(answer.error_text(), "参数不合法：仓库不存在或已被删除") << command;
    }
  }
  EXPECT_EQ(config_text(), before);
}

// Covers arguments that cannot be read into the command's types. These are answered in English
// with the command and the key named, unlike the Chinese refusals of the rules on names and roots.
TEST_F(RepositoryCommands, UnreadableInputIsRefusedBeforeAnythingChanges) {
  TempDir root;
  ok("list_repositories");
  const std::string before = config_text();
  // Longer than the 16384 bytes allowed for a text in `input`. Sent as an id, the same text gets
  // no length error but the answer for an unknown repository.
  const std::string long_text(20000, 'n');
  // One fault for each case. Variant names are matched by letter case, so "Local" is unknown. A
  // negative timeout does not fit the unsigned type. In "bad \xC3\x28" the byte C3 opens a
  // two-byte UTF-8 sequence, but 28 is a plain "(" and cannot continue it.
  const struct {
    std::string command;
    Json payload;
    std::string expected;
  } cases[] = {
      {"create_repository", Json::object(), "command create_repository missing required key input"},
      {"create_repository", {{"input", Json::array()}},
       "invalid args `input` for command `create_repository`: invalid type: sequence, expected struct RepositoryInput"},
      {"create_repository", {{"input", {{"kind", "local"}}}},
       "invalid args `input` for command `create_repository`: missing field `name`"},
      {"create_repository", {{"input", {{"name", 5}, {"kind", "local"}}}},
       "invalid args `input` for command `create_repository`: invalid type: integer `5`, expected a string"},
      {"create_repository", {{"input", {{"name", "n"}, {"kind", "Local"}}}},
       "invalid args `input` for command `create_repository`: unknown variant `Local`, expected `local` or `remote`"},
      {"create_repository", {{"input", {{"name", "n"}, {"kind", "remote"}, {"remote", {{"base_url", "u"}, {"timeout_ms", 1}}}}}},
       "invalid args `input` for command `create_repository`: missing field `verify_tls`"},
      {"create_repository", {{"input", {{"name", "n"}, {"kind", "remote"}, {"remote", {{"base_url", "u"}, {"timeout_ms", -5}, {"verify_tls", true}}}}}},
       "invalid args `input` for command `create_repository`: invalid value: integer `-5`, expected u64"},
      {"create_repository", {{"input", {{"name", "n"}, {"kind", "local"}, {"proxy", {{"enabled", "yes"}, {"bypass_local", false}}}}}},
       "invalid args `input` for command `create_repository`: invalid type: string \"yes\", expected a boolean"},
      {"create_repository", {{"input", local_input(long_text, root.path().string())}},
       "invalid args `input` for command `create_repository`: invalid length 20000, expected a text of at most 16384 bytes"},
      {"create_repository", {{"input", local_input("bad \xC3\x28", root.path().string())}},
       "invalid args `input` for command `create_repository`: invalid unicode in a string, expected UTF-8 text"},
      {"update_repository", {{"id", 7}, {"input", local_input("n", root.path().string())}},
       "invalid args `id` for command `update_repository`: invalid type: integer `7`, expected a string"},
      {"update_repository", {{"input", local_input("n", root.path().string())}},
       "command update_repository missing required key id"},
      {"delete_repository", {{"id", nullptr}},
       "invalid args `id` for command `delete_repository`: invalid type: null, expected a string"},
      {"set_active_repository", {{"id", long_text}}, "参数不合法：仓库不存在或已被删除"},
  };
  for (const auto& c : cases) {
    // Do not add c.payload.dump() to the messages here: by default dump() throws on a string that
    // is not UTF-8, and one of the cases holds such a string.
    const auto answer = call(c.command, c.payload);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error_text(), c.expected);
    EXPECT_EQ(config_text(), before);
  }
}

// For a refused root only the prefix changes with the language: "Invalid input: " takes the place
// of "参数不合法：" and the text behind it stays Chinese.
TEST_F(RepositoryCommands, RootRefusalsFollowTheUiLanguageWhileArgumentErrorsStayChinese) {
  LanguageGuard english(true);
  EXPECT_EQ(call("create_repository", {{"input", local_input("home", home_.home().string())}}).error_text(),
            "Invalid input: 不允许把磁盘根目录、系统目录、用户主目录或程序数据目录设为资料库根目录");
  // "/x" is never judged here: the blank name is refused first, and its message keeps the Chinese
  // prefix in English too.
  EXPECT_EQ(call("create_repository", {{"input", local_input(" ", "/x")}}).error_text(),
            "参数不合法：仓库名称不能为空");
}

TEST_F(RepositoryCommands, SystemFoldersAndEverythingBelowThemNeverBecomeRoots) {
  TempDir scratch;  // under /tmp, which stays the user's
  const std::string forbidden =
      "参数不合法：不允许把磁盘根目录、系统目录、用户主目录或程序数据目录设为资料库根目录";
  ok("list_repositories");
  const std::string before = config_text();
  for (const std::string root : {"/usr", "/usr/share", "/var", "/var/lib", "/opt", "/sys", "/run", "/srv", "/sbin",
                                 "/lib64", "/bin", "/root", "/etc"}) {
    // Not every Linux system has each of these folders, and those it lacks are skipped.
    // is_directory follows symbolic links, so /bin or /lib64 is still tried where it is only a
    // link into /usr.
    if (!std::filesystem::is_directory(root)) continue;
    EXPECT_EQ(call("create_repository", {{"input", local_input("system", root)}}).error_text(), forbidden) << root;
    EXPECT_EQ(config_text(), before) << root;
  }
  // The counterpart to the refusals: the same command with an ordinary folder succeeds, so the
  // loop did not fail for some other reason.
  EXPECT_TRUE(call("create_repository", {{"input", local_input("scratch", scratch.path().string())}}).ok);
}

// A system call reads a path only up to its first NUL, so the part behind it would go unseen. The
// text must be refused before it is used as a path.
TEST_F(RepositoryCommands, ARootHoldingANulCharacterIsRefusedBeforeItIsLookedAt) {
  TempDir root;
  ok("list_repositories");
  const std::string before = config_text();
  // The length is given because the constructor would otherwise stop at the leading NUL and add
  // nothing: one NUL and the ten characters of "/../../usr" make 11. What stands before the NUL is
  // an existing folder that would be accepted alone.
  const std::string cut = root.path().string() + std::string("\0/../../usr", 11);
  EXPECT_EQ(call("create_repository", {{"input", local_input("nul", cut)}}).error_text(),
            "参数不合法：路径中包含空字符");
  EXPECT_EQ(config_text(), before);
}

// An active id that names no repository can stand in the file. Creating and deleting leave it as
// it is; only choosing a repository replaces it.
TEST_F(RepositoryCommands, AStaleActiveIdIsKeptUntilReplaced) {
  TempDir root;
  const std::string first = ok("list_repositories")["repositories"][0]["id"];
  ok("create_repository", {{"input", remote_input("r", "tok-1")}});
  // Written straight into the configuration, because set_active_repository refuses an id that no
  // repository has.
  ASSERT_TRUE(update_app_config([](AppConfig& config) -> Result<void> {
    config.active_repository_id = "repo-gone";
    return {};
  }));
  Json view = ok("create_repository", {{"input", local_input("l", root.path().string())}});
  EXPECT_EQ(view["active_id"], "repo-gone");
  // The deleted repository is not the one the stale id names, so nothing about the active id
  // changes.
  view = ok("delete_repository", {{"id", first}});
  EXPECT_EQ(view["active_id"], "repo-gone");
  // Choosing "r" repairs the state in full: besides the id, the mode, token and address of the
  // data source now come from that repository.
  view = ok("set_active_repository", {{"id", find_named(view, "r")["id"]}});
  const AppConfig config = load_app_config();
  EXPECT_EQ(config.mode, DataSourceMode::Online);
  EXPECT_EQ(config.remote.token, "tok-1");
  EXPECT_EQ(config.remote.base_url, "https://svc.example");
}

}  // namespace
}  // namespace brenlo
