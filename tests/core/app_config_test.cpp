/*
 * Drives the configuration store against a real file in an isolated home folder, then tests
 * queries on records built in memory, repository ids and the display of secrets. Store tests
 * usually put raw text in place or save a record, call the load, save, update or ensure function,
 * and then compare the file's bytes or the whole record. Records are compared as JSON with secrets
 * in the clear, so one comparison covers each field that is serialised. The file is the state that
 * successive calls within a test share, which makes the order of writes, loads and saves part of
 * what is tested.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "config/config_json.h"
#include "config/secret_view.h"
#include "lib/app_error.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::IsolatedHome;
using testing::TempDir;

// Binary mode keeps line ends and invalid bytes as stored, so texts compare byte for byte. A file
// that cannot be opened gives an empty string, which is why callers assert that the save succeeded
// before they check that some text is absent.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The record as JSON with secrets left in the clear, to compare whole configurations.
Json plain_json(const AppConfig& config) {
  // The encoder returns each secret unchanged and has no failing path of its own, so the result is
  // dereferenced without a check.
  return *app_config_to_json(config, [](std::string_view, const std::string& plain) {
    return std::expected<std::string, std::string>(plain);
  });
}

// The test framework builds a new fixture object for each test, so each gets its own home_ and no
// configuration file carries over from one test to the next.
class ConfigStore : public ::testing::Test {
 protected:
  std::filesystem::path config_file() const { return home_.app_dir() / "brenlo-config.json"; }
  // Replaces the whole file, creating the folder first because a test may write before anything
  // has been loaded. The stream is a temporary, so the text is flushed and the file closed before
  // the next statement loads it.
  void write_config(const std::string& text) const {
    std::filesystem::create_directories(home_.app_dir());
    std::ofstream(config_file(), std::ios::binary) << text;
  }
  // Gives bare file names in directory order, which is unspecified, so callers must not rely on
  // the position of a name. The folder has to exist already, since the iterator throws if it does
  // not.
  std::vector<std::string> kept_damaged_files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home_.app_dir())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("brenlo-config.json.damaged-")) names.push_back(name);
    }
    return names;
  }

  IsolatedHome home_;
};

TEST_F(ConfigStore, MissingFileGivesTheDefaultsAndCreatesOnlyThePrivateFolder) {
  const AppConfig config = load_app_config();
  EXPECT_EQ(plain_json(config), plain_json(AppConfig{}));
  EXPECT_EQ(config.mode, DataSourceMode::Offline);
  EXPECT_EQ(config.locale, "zh-CN");
  EXPECT_EQ(config.remote.base_url, "http://127.0.0.1:8000");
  EXPECT_EQ(config.remote.timeout_ms, 10000u);
  EXPECT_TRUE(config.remote.verify_tls);
  EXPECT_TRUE(config.offline.ignore.empty());
  EXPECT_FLOAT_EQ(config.llm.temperature, 0.2f);
  EXPECT_EQ(config.llm.context_size, 131072u);
  // Loading must not write the defaults back: a missing file stays missing until a save.
  EXPECT_FALSE(std::filesystem::exists(config_file()));
  struct stat info {};
  ASSERT_EQ(::stat(home_.app_dir().c_str(), &info), 0);
  // The mask drops the file type bits that stat reports along with the permissions. 0700 leaves
  // the folder open to its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Each file either reads as the defaults (`check` empty) or passes its check.
TEST_F(ConfigStore, ReadsByTheShapeRulesOrFallsBackToTheDefaults) {
  // Has other top-level keys in good form but no "mode", so its fallback to the defaults shows
  // that "mode" is required.
  const std::string complete_without_mode =
      R"({"offline":{"root_path":"/x","ignore":[]},"locale":"en-US","repositories":[]})";
  // Refusal concerns the whole file, not the bad field: the repeated "mode":"online" row must end
  // as Offline, the default. Other refused rows cover a byte order mark, invalid UTF-8, text after
  // the closing brace, names in the wrong case, null for a required value and numbers out of
  // range, such as 4294967296, which is 2^32 and one more than 32 bits can hold.
  const struct {
    std::string text;
    // An empty std::function tests as false, which is how the loop below recognises the rows that
    // expect the defaults.
    std::function<void(const AppConfig&)> check;
  } cases[] = {
      {"", {}},
      {" \n\t ", {}},
      {"[]", {}},
      {"{not json", {}},
      {R"({"mode":"online"} x)", {}},
      {"\xEF\xBB\xBF{\"mode\":\"online\"}", {}},
      {"{\"mode\":\"online\",\"locale\":\"\xFF\"}", {}},
      {complete_without_mode, {}},
      {R"({"mode":"Online"})", {}},
      {R"({"mode":"online","mode":"online"})", {}},
      {R"({"mode":"online","proxy":{"enabled":true,"enabled":true,"bypass_local":false}})", {}},
      {R"({"mode":"offline","repositories":[{"id":"a","kind":"local"}]})", {}},
      {R"({"mode":"offline","repositories":[{"id":"a","name":"n","kind":"Local"}]})", {}},
      {R"({"mode":"offline","remote":{"base_url":"u","timeout_ms":1}})", {}},
      {R"({"mode":"offline","proxy":{"enabled":true}})", {}},
      {R"({"mode":"offline","repositories":null})", {}},
      {R"({"mode":"offline","locale":null})", {}},
      {R"({"mode":"offline","remote":{"base_url":"u","timeout_ms":null,"verify_tls":true}})", {}},
      {R"({"mode":"offline","remote":{"base_url":"u","timeout_ms":-1,"verify_tls":true}})", {}},
      {R"({"mode":"offline","remote":{"base_url":"u","timeout_ms":1.5,"verify_tls":true}})", {}},
      {R"({"mode":"offline","remote":{"base_url":"u","timeout_ms":1,"verify_tls":"true"}})", {}},
      {R"({"mode":"offline","llm":{"context_size":4294967296}})", {}},
      {R"({"mode":"offline","offline":{"ignore":"a"}})", {}},
      {R"({"mode":"online"})",
       [](const AppConfig& c) {
         EXPECT_EQ(c.mode, DataSourceMode::Online);
         AppConfig expected;
         expected.mode = DataSourceMode::Online;
         // Starting from a default record and changing just the mode proves that each other
         // section may be left out.
         EXPECT_EQ(plain_json(c), plain_json(expected));
       }},
      {R"({"mode":"offline","offline":{"root_path":"/r"}})",
       [](const AppConfig& c) {
         EXPECT_EQ(c.offline.root_path, "/r");
         // A section that is present without "ignore" gets these five names, while a section that
         // is absent altogether leaves the list empty, as in the defaults.
         EXPECT_EQ(c.offline.ignore, (std::vector<std::string>{".git", "node_modules", "target", "dist", ".cache"}));
       }},
      {R"({"mode":"offline","repositories":[{"id":"a","name":"n","kind":"local","local":{}}, {"id":"b","name":"m","kind":"remote"}]})",
       [](const AppConfig& c) {
         ASSERT_EQ(c.repositories.size(), 2u);
         // The same distinction holds per repository: "local":{} brings in the five names, and the
         // second entry, which has no "local" key, gets an empty list.
         EXPECT_EQ(c.repositories[0].local.ignore.size(), 5u);
         EXPECT_TRUE(c.repositories[1].local.ignore.empty());
         // A repository of kind remote may omit its "remote" section and still gets the default
         // address.
         EXPECT_EQ(c.repositories[1].remote.base_url, "http://127.0.0.1:8000");
         EXPECT_EQ(c.repositories[1].created_at, "");
       }},
      {R"({"mode":"offline","extra":{"deep":[1,2]},"remote":{"base_url":"u","timeout_ms":18446744073709551615,"verify_tls":false,"more":1}})",
       [](const AppConfig& c) {
         // The input is 2^64 - 1, which an unsigned 64-bit integer can still hold, so the file is
         // accepted. The value is then lowered to 2^53 - 1, the end of the range in which a double
         // represents every integer exactly. The unknown keys "extra" and "more" do not cause a
         // refusal.
         EXPECT_EQ(c.remote.timeout_ms, 9007199254740991u) << "read, then bounded to the editor's range";
         EXPECT_FALSE(c.remote.verify_tls);
       }},
      {R"({"mode":"offline","active_repository_id":null,"remote":{"base_url":"u","project_id":null,"token":null,"timeout_ms":1,"verify_tls":true},"proxy":{"enabled":false,"url":null,"bypass_local":true},"llm":{"api_key":null}})",
       [](const AppConfig& c) {
         // For these optional fields null means not set, whereas null for "locale" or
         // "repositories" makes the file unreadable. One set value is enough to fail the joined
         // condition.
         EXPECT_FALSE(c.active_repository_id || c.remote.project_id || c.remote.token || c.proxy.url || c.llm.api_key);
         EXPECT_TRUE(c.proxy.bypass_local);
       }},
      {R"({"mode":"offline","llm":{"temperature":1,"max_tokens":70}})",
       [](const AppConfig& c) {
         // An integer is accepted for a floating-point field.
         EXPECT_EQ(c.llm.temperature, 1.0f);
         EXPECT_EQ(c.llm.max_tokens, 70u);
         // An "llm" section may be partial and its missing fields take their defaults. "remote"
         // and "proxy" are stricter: the rows above that lack "verify_tls" or give just "enabled"
         // are refused.
         EXPECT_EQ(c.llm.provider, "custom");
       }},
      {"\r\n {\"mode\":\"online\",\"locale\":\"en\"} \t\r\n",
       [](const AppConfig& c) { EXPECT_EQ(c.locale, "en"); }},
  };
  for (const auto& c : cases) {
    // Adds the file text to any failure message, since the rows share the same assertions.
    SCOPED_TRACE(c.text);
    write_config(c.text);
    const AppConfig config = load_app_config();
    if (c.check) c.check(config);
    else EXPECT_EQ(plain_json(config), plain_json(AppConfig{}));
  }
}

TEST_F(ConfigStore, WritesTheFixedLayoutWithTwoSpaceIndentation) {
  // The root must be a folder that exists, because a save validates roots that the file does not
  // yet contain.
  TempDir root;
  AppConfig config;
  config.offline = {root.path().string(), {".git"}};
  config.repositories.push_back({.id = "repo-1",
                                 .name = "笔记",
                                 .kind = RepositoryKind::Local,
                                 .local = {root.path().string(), {}},
                                 .remote = {},
                                 .proxy = {},
                                 .created_at = "2026-01-31 08:05:09 UTC",
                                 .updated_at = "2026-01-31 08:05:09 UTC"});
  config.active_repository_id = "repo-1";
  // A whole number shows that the fraction is kept in the file: 1.0, not 1.
  config.llm.temperature = 1.0f;
  ASSERT_TRUE(save_app_config(config));

  // The same text is expected twice, at the top level and inside the repository, where it sits
  // four columns deeper.
  const std::string remote = R"("remote": {
    "base_url": "http://127.0.0.1:8000",
    "project_id": null,
    "token": null,
    "timeout_ms": 10000,
    "verify_tls": true
  },
  "proxy": {
    "enabled": false,
    "url": null,
    "bypass_local": false
  })";
  // Adds four spaces after each line break. The first line gets none, because the surrounding
  // literal already places it: "base_url" moves from column 4 to column 8, while "remote" is
  // indented by the text before it.
  const auto indented = [](std::string text) { return std::regex_replace(text, std::regex("\n"), "\n    "); };
  // The layout fixes the key order, writes unset values as null, keeps an empty list on one line
  // as [], stores non-ASCII names unescaped and ends without a line break.
  const std::string expected = R"({
  "mode": "offline",
  "offline": {
    "root_path": ")" + root.path().string() + R"(",
    "ignore": [
      ".git"
    ]
  },
  )" + remote + R"(,
  "locale": "zh-CN",
  "repositories": [
    {
      "id": "repo-1",
      "name": "笔记",
      "kind": "local",
      "local": {
        "root_path": ")" + root.path().string() + R"(",
        "ignore": []
      },
      )" + indented(remote) + R"(,
      "created_at": "2026-01-31 08:05:09 UTC",
      "updated_at": "2026-01-31 08:05:09 UTC"
    }
  ],
  "active_repository_id": "repo-1",
  "llm": {
    "provider": "custom",
    "base_url": "",
    "api_key": null,
    "model_chat": "",
    "model_ingest": "",
    "api_mode": "chat_completions",
    "context_size": 131072,
    "temperature": 1.0,
    "max_tokens": 2048,
    "timeout_ms": 120000
  }
})";
  EXPECT_EQ(read_text(config_file()), expected);
  EXPECT_EQ(plain_json(load_app_config()), plain_json(config));
}

// Widening 0.2f to double and printing that would give digits such as 0.20000000298, so the number
// has to be formatted as a float.
TEST_F(ConfigStore, TemperatureIsWrittenInItsShortestFloatFormAndNonFiniteAsTheDefault) {
  const struct {
    float value;
    const char* written;
  } cases[] = {{0.2f, "0.2"}, {0.7f, "0.7"}, {2.0f, "2.0"}, {1e-8f, "1e-08"}, {INFINITY, "0.2"}, {NAN, "0.2"}};
  for (const auto& c : cases) {
    AppConfig config;
    config.llm.temperature = c.value;
    ASSERT_TRUE(save_app_config(config));
    // The comma and line break belong to the search text, so "0.2" cannot match the beginning of a
    // longer number.
    EXPECT_NE(read_text(config_file()).find(std::string("\"temperature\": ") + c.written + ",\n"), std::string::npos)
        << c.written;
    // Infinity and NaN were replaced by the default on writing, so they cannot come back, and NaN
    // would not even equal itself.
    if (std::isfinite(c.value)) {
      // Exact equality is intended: the shortest form must still identify the same float.
      EXPECT_EQ(load_app_config().llm.temperature, c.value);
    }
  }
}

// Covers the three places that hold a secret: the data source, a repository and the language model
// settings.
TEST_F(ConfigStore, SecretsAreStoredOnlyInProtectedForm) {
  AppConfig config;
  config.remote.token = "data-source-token-1";
  config.repositories.push_back({.id = "r", .name = "n", .kind = RepositoryKind::Remote});
  config.repositories[0].remote.token = "repository-token-2";
  config.llm.api_key = "api-key-3";
  ASSERT_TRUE(save_app_config(config));

  const std::string text = read_text(config_file());
  for (const char* secret : {"data-source-token-1", "repository-token-2", "api-key-3"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
  // The raw string needs its own delimiter "re", because the pattern contains a parenthesis
  // followed by a quote, which would end a plain raw string.
  const std::regex protected_value(R"re("(token|api_key)": "enc:v1:[A-Za-z0-9+/]+=*")re");
  // Exactly three matches prove that each secret was stored in the protected form, not just
  // dropped from the file. A null value does not match the pattern.
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), protected_value), std::sregex_iterator()), 3);
  const AppConfig loaded = load_app_config();
  EXPECT_EQ(loaded.remote.token, "data-source-token-1");
  EXPECT_EQ(loaded.repositories[0].remote.token, "repository-token-2");
  EXPECT_EQ(loaded.llm.api_key, "api-key-3");
}

TEST_F(ConfigStore, PlainSecretsAreReadAsTheyAreAndProtectedAtTheNextSave) {
  // One secret is in the clear, as if typed in by hand. The other carries the protected prefix but
  // cannot be decrypted.
  write_config(R"({"mode":"offline","remote":{"base_url":"u","token":"plain-token","timeout_ms":1,"verify_tls":true},
                   "llm":{"api_key":"enc:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}})");
  AppConfig config = load_app_config();
  EXPECT_EQ(config.remote.token, "plain-token");
  EXPECT_EQ(config.llm.api_key, "enc:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")
      << "a value that cannot be decrypted stays as stored";
  // An unrelated change followed by a save is enough to convert the clear token.
  config.locale = "en-US";
  ASSERT_TRUE(save_app_config(config));
  EXPECT_EQ(read_text(config_file()).find("plain-token"), std::string::npos);
  // The undecryptable value is written back exactly as it was, without being encrypted a second
  // time, so saving does not destroy it.
  EXPECT_NE(read_text(config_file()).find("\"api_key\": \"enc:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\""),
            std::string::npos);
  EXPECT_EQ(load_app_config().remote.token, "plain-token");
}

TEST_F(ConfigStore, ADamagedFileIsKeptBesideItBeforeTheFirstSave) {
  write_config("{\"mode\": \"offline\", oops");
  EXPECT_EQ(load_app_config().mode, DataSourceMode::Offline);
  EXPECT_EQ(read_text(config_file()), "{\"mode\": \"offline\", oops") << "loading leaves the file alone";
  EXPECT_TRUE(kept_damaged_files().empty());

  // The save, not the load, sets the damaged text aside, so merely starting with a broken file
  // changes nothing on disk.
  ASSERT_TRUE(save_app_config(AppConfig{}));
  auto kept = kept_damaged_files();
  ASSERT_EQ(kept.size(), 1u);
  // The suffix is a timestamp of eight digits, T, six digits and Z.
  EXPECT_TRUE(std::regex_match(kept[0], std::regex(R"(brenlo-config\.json\.damaged-\d{8}T\d{6}Z)"))) << kept[0];
  EXPECT_EQ(read_text(home_.app_dir() / kept[0]), "{\"mode\": \"offline\", oops");
  EXPECT_EQ(plain_json(load_app_config()), plain_json(AppConfig{}));

  // A second damaged file in the same second never replaces the first kept one.
  write_config(R"({"mode": "ONLINE"})");
  // This file is valid JSON with an unknown mode, and it counts as damaged just like text that
  // does not parse.
  ASSERT_TRUE(save_app_config(AppConfig{}));
  kept = kept_damaged_files();
  ASSERT_EQ(kept.size(), 2u);
  std::vector<std::string> contents{read_text(home_.app_dir() / kept[0]), read_text(home_.app_dir() / kept[1])};
  // Sorting removes the dependence on directory order. "ONLINE" comes first because upper-case
  // letters have smaller codes than lower-case ones.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{R"({"mode": "ONLINE"})", "{\"mode\": \"offline\", oops"}));

  // A readable or blank file is simply replaced.
  ASSERT_TRUE(save_app_config(AppConfig{}));
  write_config("  \n");
  ASSERT_TRUE(save_app_config(AppConfig{}));
  // The count is still two, so neither the readable file nor the blank one left a copy.
  EXPECT_EQ(kept_damaged_files().size(), 2u);
}

TEST_F(ConfigStore, OnlyNewRootsAreValidatedAndARefusedRootWritesNothing) {
  // The root does not exist on disk, so this save would fail if roots already in the file were
  // validated again.
  write_config(R"({"mode":"offline","offline":{"root_path":"/tmp/brenlo-test-gone-long-ago"}})");
  AppConfig config = load_app_config();
  config.locale = "en-US";
  ASSERT_TRUE(save_app_config(config)) << "a root already in the file is not checked again";

  const std::string before = read_text(config_file());
  config.repositories.push_back({.id = "h", .name = "home", .kind = RepositoryKind::Local});
  // The home folder exists, so it is refused for what it is and not for being missing.
  config.repositories[0].local.root_path = home_.home().string();
  const auto refused = save_app_config(config);
  ASSERT_FALSE(refused);
  EXPECT_EQ(render_app_error(refused.error()),
            "参数不合法：不允许把磁盘根目录、系统目录、用户主目录或程序数据目录设为资料库根目录");
  // The refusal covers the whole save: the file keeps its previous bytes.
  EXPECT_EQ(read_text(config_file()), before);

  // The surrounding spaces are absent from the expected message, which shows that the path is
  // trimmed before it is looked up.
  config.repositories[0].local.root_path = " /tmp/brenlo-test-does-not-exist ";
  EXPECT_EQ(render_app_error(save_app_config(config).error()),
            "参数不合法：仓库根目录不存在：/tmp/brenlo-test-does-not-exist");
  // The same bad path is accepted once the kind is Remote, because the local root of such a
  // repository is not checked.
  config.repositories[0].kind = RepositoryKind::Remote;
  EXPECT_TRUE(save_app_config(config)) << "roots of remote repositories are not taken";
}

// Each update has to load, change and save as one step. If two threads started from the same list,
// the later save would erase the earlier entry and the total would fall below 8 * 10 = 80.
TEST_F(ConfigStore, ConcurrentUpdatesAreNeverLost) {
  constexpr int kThreads = 8;
  constexpr int kUpdatesEach = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs. The inner
    // lambda may capture by reference, since the update has finished before u changes.
    threads.emplace_back([t] {
      for (int u = 0; u < kUpdatesEach; ++u) {
        const auto saved = update_app_config([&](AppConfig& config) -> Result<void> {
          config.repositories.push_back({.id = new_repository_id(),
                                         .name = std::to_string(t) + "-" + std::to_string(u),
                                         .kind = RepositoryKind::Remote});
          return {};
        });
        EXPECT_TRUE(saved);
      }
    });
  }
  // All threads must be joined before the file is read, or the count could miss updates still
  // under way.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(load_app_config().repositories.size(), static_cast<std::size_t>(kThreads * kUpdatesEach));
}

// The callback changes the record before it fails, so a missing file proves that the half-made
// change was discarded. The callback's own error reaches the caller unchanged.
TEST_F(ConfigStore, AFailedChangeWritesNothing) {
  const auto result = update_app_config([](AppConfig& config) -> Result<void> {
    config.locale = "en-US";
    return fail(invalid_argument("no"));
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), invalid_argument("no"));
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(ConfigStore, EnsureRepositoryListMakesOneFromTheDataSourceOnlyWhenEmpty) {
  // The active id names no repository in the file, so it has to be replaced by the id of the new
  // one.
  write_config(R"({"mode":"online","remote":{"base_url":"https://svc","project_id":"p","token":"t-12345","timeout_ms":5,"verify_tls":false},
                   "proxy":{"enabled":true,"url":"http://proxy","bypass_local":true},"active_repository_id":"stale"})");
  const AppConfig config = ensure_repository_list();
  ASSERT_EQ(config.repositories.size(), 1u);
  const Repository& made = config.repositories[0];
  EXPECT_EQ(made.name, "远程仓库");
  EXPECT_EQ(made.kind, RepositoryKind::Remote);
  EXPECT_EQ(made.remote.token, "t-12345");
  EXPECT_EQ(made.remote.timeout_ms, 5u);
  EXPECT_TRUE(made.proxy.enabled);
  // Both times are equal on creation.
  EXPECT_EQ(made.created_at, made.updated_at);
  EXPECT_EQ(config.active_repository_id, made.id);
  // The returned record and the stored one agree, so the generated id is the one that was saved.
  EXPECT_EQ(plain_json(load_app_config()), plain_json(config));

  // With a repository present nothing is written: the unknown key survives.
  std::string text = read_text(config_file());
  // Position 1 is just after the opening brace, so the text remains valid JSON. A save would
  // rewrite the fixed layout without this key, which makes unchanged bytes a proof that nothing
  // was saved.
  text.insert(1, "\"unknown\": 1,");
  write_config(text);
  EXPECT_EQ(ensure_repository_list().repositories[0].id, made.id);
  EXPECT_EQ(read_text(config_file()), text);
}

// Without a file the mode is Offline, so the repository made is local. It has no root path yet,
// and it is saved all the same.
TEST_F(ConfigStore, EnsureRepositoryListOnAFreshStartMakesTheLocalRepository) {
  const AppConfig config = ensure_repository_list();
  ASSERT_EQ(config.repositories.size(), 1u);
  EXPECT_EQ(config.repositories[0].name, "本地仓库");
  EXPECT_EQ(config.repositories[0].kind, RepositoryKind::Local);
  EXPECT_FALSE(config.repositories[0].local.root_path);
  EXPECT_TRUE(std::filesystem::exists(config_file()));
}

TEST(ConfigQueries, CollectsEachTrimmedLocalRootOnce) {
  AppConfig config;
  config.offline.root_path = " /a ";
  const auto local = [](std::string id, std::optional<std::string> root, RepositoryKind kind = RepositoryKind::Local) {
    Repository repository{.id = std::move(id), .name = "n", .kind = kind};
    repository.local.root_path = std::move(root);
    return repository;
  };
  config.repositories = {local("1", "/a"), local("2", "/b"), local("3", "  "), local("4", std::nullopt),
                         local("5", "/c", RepositoryKind::Remote), local("6", "/b\t")};
  // " /a " is trimmed and comes first, so repository 1 is a duplicate. "/b" is added, the blank
  // and the unset root are skipped, the remote repository is ignored, and "/b\t" trims to a root
  // already listed. Order follows first appearance.
  EXPECT_EQ(collect_config_roots(config), (std::vector<std::string>{"/a", "/b"}));
}

TEST(ConfigQueries, RequireRemoteConfigChecksTheAddressFirst) {
  // The first row lacks both values and expects the address error, which fixes the order of the
  // checks. U+3000, the ideographic space, counts as blank too.
  const struct {
    std::string base_url;
    std::optional<std::string> project_id;
    std::string expected;  // the trimmed project, or the rendered error
  } cases[] = {
      {"  ", std::nullopt, "参数不合法：未配置远程服务地址"},
      {"http://s", std::nullopt, "参数不合法：未配置远程项目 ID"},
      {"http://s", " \u3000", "参数不合法：未配置远程项目 ID"},
      {"http://s", "  p-1 ", "p-1"},
  };
  for (const auto& c : cases) {
    AppConfig config;
    config.remote.base_url = c.base_url;
    config.remote.project_id = c.project_id;
    const auto result = require_remote_config(config);
    EXPECT_EQ(result ? *result : render_app_error(result.error()), c.expected);
  }
}

TEST(ConfigQueries, RepositoryIdsAreDistinctLowerHex) {
  const std::string first = new_repository_id();
  const std::string second = new_repository_id();
  // Two hexadecimal numbers without leading zeros follow the prefix. The first cannot be zero,
  // while the second, a counter, may be a single 0.
  const std::regex form("repo-[1-9a-f][0-9a-f]*-(0|[1-9a-f][0-9a-f]*)");
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_TRUE(std::regex_match(second, form)) << second;
  EXPECT_NE(first, second);
  // The search runs from the end because the prefix "repo-" contains a dash as well.
  const auto counter = [](const std::string& id) { return std::stoull(id.substr(id.rfind('-') + 1), nullptr, 16); };
  // Exactly one step apart, as nothing else requests an id between the two calls.
  EXPECT_EQ(counter(second), counter(first) + 1);
}

// The secret is trimmed and then counted in characters, not bytes. "abcd" has four, so showing the
// last four would reveal all of it and only the ellipsis appears; "abcde" gives "…bcde". In the
// last row the four visible characters take 13 bytes in UTF-8.
TEST(SecretView, HintShowsAtMostTheLastFourCharactersOfALongerSecret) {
  const struct {
    std::optional<std::string> secret;
    bool set;
    std::optional<std::string> hint;
  } cases[] = {
      {std::nullopt, false, std::nullopt},
      {"", false, std::nullopt},
      {" \t\u3000", false, std::nullopt},
      {"a", true, "…"},
      {" abcd ", true, "…"},
      {"abcde", true, "…bcde"},
      {"  token-密钥对🔑 ", true, "…密钥对🔑"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(secret_is_set(c.secret), c.set) << c.secret.value_or("<none>");
    EXPECT_EQ(secret_hint(c.secret), c.hint) << c.secret.value_or("<none>");
  }
}

}  // namespace
}  // namespace brenlo
