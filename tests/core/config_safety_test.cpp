// The configuration's safety through the commands: settings that would change a request are
// refused, secrets survive a lost key, an unreadable or linked file is respected, stored numbers
// stay in their ranges, a damaged file is reported once, and running programs never lose each
// other's changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <set>

#include "config/app_config.h"
#include "config/url_credentials.h"
#include "core/config_command_test.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::TempDir;

constexpr const char* kControlRefusal = "不能包含控制字符（如换行、制表符或空字符）";

Json remote_block(const std::string& project_id, Json token, Json timeout_ms = 5000) {
  return {{"base_url", "https://svc.example"}, {"project_id", project_id}, {"token", std::move(token)},
          {"timeout_ms", std::move(timeout_ms)}, {"verify_tls", true}};
}

Json remote_input(const std::string& name, Json remote) {
  return {{"name", name}, {"kind", "remote"}, {"remote", std::move(remote)}};
}

Json data_source(Json remote, Json proxy_url = nullptr) {
  return {{"mode", "online"},
          {"remote", std::move(remote)},
          {"proxy", {{"enabled", true}, {"url", std::move(proxy_url)}, {"bypass_local", false}}}};
}

class ConfigSafety : public testing::ConfigCommandTest {
 protected:
  std::filesystem::path key_file() const { return home_.app_dir() / "secret.key"; }
  void write_config(const std::string& text) const {
    std::filesystem::create_directories(home_.app_dir());
    std::ofstream(config_file(), std::ios::binary) << text;
  }
};

TEST_F(ConfigSafety, SettingsThatWouldChangeARequestAreRefusedWhenSaved) {
  const std::string id = ok("create_repository", {{"input", remote_input("r", remote_block("p1", "tok-1"))}})
                             ["repositories"][1]["id"];
  const std::string timeout_refusal = "参数不合法：远程请求超时须在 1 到 9007199254740991 毫秒之间";
  const std::string path_refusal = "参数不合法：远程项目 ID 不能包含 ?、# 或 \\";
  const std::string dot_refusal = "参数不合法：远程项目 ID 不能包含 . 或 .. 段";
  const struct {
    std::string command;
    Json payload;
    std::string expected;
  } cases[] = {
      {"create_repository", {{"input", remote_input("a", remote_block("p1", "t\r\nX-Injected: yes"))}},
       std::string("参数不合法：访问令牌") + kControlRefusal},
      {"create_repository", {{"input", remote_input("a", remote_block("p1", std::string("to\0ken", 6)))}},
       std::string("参数不合法：访问令牌") + kControlRefusal},
      {"create_repository", {{"input", remote_input("a", remote_block("p1", "enc:v1:AAAA"))}},
       "参数不合法：访问令牌不能以 enc:v1: 开头"},
      {"create_repository", {{"input", remote_input("a", remote_block("p1/../../admin?x=", nullptr))}}, path_refusal},
      {"create_repository", {{"input", remote_input("a", remote_block("p1#top", nullptr))}}, path_refusal},
      {"create_repository", {{"input", remote_input("a", remote_block(" .. ", nullptr))}}, dot_refusal},
      {"create_repository", {{"input", remote_input("a", remote_block("p\n1", nullptr))}},
       std::string("参数不合法：远程项目 ID") + kControlRefusal},
      {"create_repository",
       {{"input", remote_input("a", {{"base_url", "https://svc.example/\r\nHost: elsewhere"}, {"project_id", "p1"},
                                     {"timeout_ms", 5000}, {"verify_tls", true}})}},
       std::string("参数不合法：远程服务地址") + kControlRefusal},
      {"create_repository", {{"input", remote_input("a", remote_block("p1", nullptr, 0))}}, timeout_refusal},
      {"create_repository", {{"input", remote_input("a", remote_block("p1", nullptr, std::uint64_t{1} << 63))}},
       timeout_refusal},
      {"update_repository", {{"id", id}, {"input", remote_input("r", remote_block("p1", "t\nX: y"))}},
       std::string("参数不合法：访问令牌") + kControlRefusal},
      {"update_repository", {{"id", id}, {"input", remote_input("r", remote_block("../admin", nullptr))}},
       dot_refusal},
      {"update_repository", {{"id", id}, {"input", remote_input("r", remote_block("p1", nullptr, 0))}},
       timeout_refusal},
      {"set_data_source_config", {{"config", data_source(remote_block("p1?x=1", nullptr))}}, path_refusal},
      {"set_data_source_config", {{"config", data_source(remote_block("p1", "a\rb"))}},
       std::string("参数不合法：访问令牌") + kControlRefusal},
      {"set_data_source_config", {{"config", data_source(remote_block("p1", nullptr, 0))}}, timeout_refusal},
      {"set_data_source_config", {{"config", data_source(remote_block("p1", nullptr), "http://proxy:1\n")}},
       std::string("参数不合法：代理地址") + kControlRefusal},
      {"llm_set_config", {{"input", {{"api_key", "sk-1\r\nX-Injected: yes"}}}},
       std::string("参数不合法：API Key") + kControlRefusal},
      {"llm_set_config", {{"input", {{"base_url", "https://llm.example/v1\n"}}}},
       std::string("参数不合法：模型服务地址") + kControlRefusal},
  };
  const std::string before = config_text();
  for (const auto& c : cases) {
    const auto answer = call(c.command, c.payload);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.payload.dump();
    EXPECT_EQ(answer.error_text(), c.expected) << c.command << " " << c.payload.dump();
    EXPECT_EQ(config_text(), before) << c.command << " " << c.payload.dump();
  }

  // The bounds themselves pass, and a token with blanks around it is still taken.
  for (const std::uint64_t timeout : {std::uint64_t{1}, std::uint64_t{9007199254740991}}) {
    EXPECT_TRUE(call("update_repository", {{"id", id}, {"input", remote_input("r", remote_block("p-1_x.y", " tok-2\n", timeout))}}).ok)
        << timeout;
  }
  EXPECT_EQ(load_app_config().repositories[1].remote.token, " tok-2\n");
}

TEST_F(ConfigSafety, CredentialsInAServiceUrlAreKeptLikeATokenAndShownMasked) {
  const std::string url = "https://alice:pa55word@svc.example/api";
  const Json remote = {{"base_url", url}, {"project_id", "p1"}, {"timeout_ms", 5000}, {"verify_tls", true}};
  const Json view = ok("create_repository", {{"input", remote_input("r", remote)}});
  const std::string id = view["repositories"][1]["id"];
  EXPECT_EQ(view["repositories"][1]["remote"]["base_url"], "https://***@svc.example/api");
  ok("set_active_repository", {{"id", id}});
  ok("llm_set_config", {{"input", {{"base_url", "https://key:llm-secret@llm.example/v1?x=@"}}}});
  EXPECT_EQ(ok("llm_get_config")["base_url"], "https://***@llm.example/v1?x=@");
  EXPECT_EQ(ok("get_data_source_config")["remote"]["base_url"], "https://***@svc.example/api");
  for (const std::string secret : {"alice", "pa55word", "llm-secret"}) {
    EXPECT_EQ(config_text().find(secret), std::string::npos) << secret;
  }

  // The masked form sent back keeps what is stored; new credentials replace it.
  Json masked = remote;
  masked["base_url"] = "https://***@svc.example/api/v2";
  ok("update_repository", {{"id", id}, {"input", remote_input("r", masked)}});
  ok("set_data_source_config", {{"config", data_source(masked)}});
  ok("llm_set_config", {{"input", {{"base_url", "https://***@llm.example/v1"}}}});
  AppConfig stored = load_app_config();
  EXPECT_EQ(stored.repositories[1].remote.base_url, "https://alice:pa55word@svc.example/api/v2");
  EXPECT_EQ(stored.remote.base_url, "https://alice:pa55word@svc.example/api/v2");
  EXPECT_EQ(stored.llm.base_url, "https://key:llm-secret@llm.example/v1");

  masked["base_url"] = "https://bob@svc.example/api";
  ok("update_repository", {{"id", id}, {"input", remote_input("r", masked)}});
  EXPECT_EQ(load_app_config().repositories[1].remote.base_url, "https://bob@svc.example/api");
  masked["base_url"] = "https://svc.example/api";
  ok("update_repository", {{"id", id}, {"input", remote_input("r", masked)}});
  EXPECT_NE(config_text().find("\"base_url\": \"https://svc.example/api\""), std::string::npos)
      << "a URL without credentials stays readable in the file";
}

// libcurl drops a proxy whose credentials decode to a control character and connects straight to
// the service: such a URL, raw or percent-encoded anywhere in it, is never stored.
TEST_F(ConfigSafety, ProxyUrlsWithControlCharactersAreRefusedInEveryForm) {
  const std::string id = ok("create_repository", {{"input", remote_input("r", remote_block("p1", nullptr))}})
                             ["repositories"][1]["id"];
  const std::string encoded_refusal = "参数不合法：代理地址不能包含编码的控制字符（如 %0D、%0A 或 %00）";
  const std::string raw_refusal = std::string("参数不合法：代理地址") + kControlRefusal;
  const struct {
    const char* url;
    std::string expected;  // empty: stored
  } cases[] = {
      {"http://us%0d%0aer:pw@proxy:3128", encoded_refusal},
      {"http://user:p%0aw@proxy:3128", encoded_refusal},
      {"http://user:p%00w@proxy:3128", encoded_refusal},
      {"http://user:p%0Dw@proxy:3128", encoded_refusal},
      {"socks5://us%7Fer@proxy:1080", encoded_refusal},
      {"http://proxy:3128/%0a", encoded_refusal},
      {"http://pro%09xy:3128", encoded_refusal},
      {"http://user:p\rw@proxy:3128", raw_refusal},
      {"http://user:p\x01w@proxy:3128", raw_refusal},
      {"http://us%20er:p%40ss%3A%25w@proxy:3128", ""},
      {"http://proxy:3128/%2", ""},  // a cut escape decodes to nothing
      {"socks5h://127.0.0.1:1080", ""},
  };
  for (const auto& c : cases) {
    const Json proxy = {{"enabled", true}, {"url", c.url}, {"bypass_local", false}};
    Json input = remote_input("r", remote_block("p1", nullptr));
    input["proxy"] = proxy;
    const std::string before = config_text();
    for (const auto& [command, payload] :
         std::vector<std::pair<std::string, Json>>{{"update_repository", {{"id", id}, {"input", input}}},
                                                   {"create_repository", {{"input", [&] {
                                                      Json other = input;
                                                      other["name"] = "new-" + std::to_string(config_text().size());
                                                      return other;
                                                    }()}}},
                                                   {"set_data_source_config",
                                                    {{"config", data_source(remote_block("p1", nullptr), c.url)}}}}) {
      const auto answer = call(command, payload);
      if (c.expected.empty()) {
        EXPECT_TRUE(answer.ok) << command << " " << c.url << ": " << answer.error_text();
      } else {
        EXPECT_EQ(answer.error_text(), c.expected) << command << " " << c.url;
        EXPECT_EQ(config_text(), before) << command << " " << c.url;
      }
    }
  }
}

// Proxy credentials are kept like a token: protected in the file, masked in every view, and a
// masked URL sent back keeps them. A plain one from an older file is read as it is.
TEST_F(ConfigSafety, ProxyCredentialsAreKeptLikeATokenAndShownMasked) {
  const std::string url = "http://alice:pr0xy-pa55@proxy.example:3128";
  const Json proxy = {{"enabled", true}, {"url", url}, {"bypass_local", false}};
  Json input = remote_input("r", remote_block("p1", nullptr));
  input["proxy"] = proxy;
  const Json view = ok("create_repository", {{"input", input}});
  const std::string id = view["repositories"][1]["id"];
  EXPECT_EQ(view["repositories"][1]["proxy"]["url"], "http://***@proxy.example:3128");
  ok("set_active_repository", {{"id", id}});
  EXPECT_EQ(ok("get_data_source_config")["proxy"]["url"], "http://***@proxy.example:3128");
  EXPECT_EQ(ok("list_repositories")["repositories"][1]["proxy"]["url"], "http://***@proxy.example:3128");
  for (const std::string secret : {"alice", "pr0xy-pa55"}) {
    EXPECT_EQ(config_text().find(secret), std::string::npos) << secret;
  }
  EXPECT_EQ(load_app_config().proxy.url, url);
  EXPECT_EQ(load_app_config().repositories[1].proxy.url, url);

  // The masked URL sent back keeps the stored credentials, in both editors.
  input["proxy"]["url"] = "http://***@proxy.example:3128";
  ok("update_repository", {{"id", id}, {"input", input}});
  ok("set_data_source_config", {{"config", data_source(remote_block("p1", nullptr), "http://***@proxy.example:3128")}});
  EXPECT_EQ(load_app_config().repositories[1].proxy.url, url);
  EXPECT_EQ(load_app_config().proxy.url, url);

  // A plain URL in an older file is used as it is and protected by the next save.
  Json stored = Json::parse(config_text());
  stored["proxy"]["url"] = url;
  stored["repositories"][1]["proxy"]["url"] = url;
  write_config(stored.dump(2));
  EXPECT_EQ(load_app_config().proxy.url, url);
  EXPECT_EQ(ok("get_data_source_config")["proxy"]["url"], "http://***@proxy.example:3128");
  ok("set_app_locale", {{"locale", "en-US"}});
  EXPECT_EQ(config_text().find("pr0xy-pa55"), std::string::npos);
  EXPECT_EQ(load_app_config().repositories[1].proxy.url, url);
}

TEST_F(ConfigSafety, StoredSecretsSurviveALostOrDamagedKey) {
  const std::string id = ok("create_repository", {{"input", remote_input("r", remote_block("p1", "secret-token-XYZ1"))}})
                             ["repositories"][1]["id"];
  ok("set_active_repository", {{"id", id}});
  ok("llm_set_config", {{"input", {{"api_key", "sk-key-ABCD"}}}});
  const Json stored = Json::parse(config_text());
  const std::string sealed_token = stored["repositories"][1]["remote"]["token"];
  const std::string sealed_active_token = stored["remote"]["token"];
  const std::string sealed_key = stored["llm"]["api_key"];
  const std::string key = testing::read_text(key_file());
  ASSERT_EQ(key.size(), 32u);

  // Lost key: every secret is still there, shown as one to enter again, and a save keeps it.
  std::filesystem::rename(key_file(), home_.app_dir() / "secret.key.saved");
  const Json list = ok("create_repository", {{"input", remote_input("other", remote_block("p2", nullptr))}});
  EXPECT_EQ(list["repositories"][1]["remote"]["has_token"], true);
  EXPECT_EQ(list["repositories"][1]["remote"]["token_hint"], "无法解密，请重新输入");
  EXPECT_EQ(ok("get_data_source_config")["remote"]["token_hint"], "无法解密，请重新输入");
  const Json llm = ok("llm_get_config");
  EXPECT_EQ(llm["has_api_key"], true);
  EXPECT_EQ(llm["api_key_hint"], "无法解密，请重新输入");
  const Json after_save = Json::parse(config_text());
  EXPECT_EQ(after_save["repositories"][1]["remote"]["token"], sealed_token);
  EXPECT_EQ(after_save["remote"]["token"], sealed_active_token);
  EXPECT_EQ(after_save["llm"]["api_key"], sealed_key);
  EXPECT_FALSE(std::filesystem::exists(key_file())) << "a save without a new secret makes no key";

  // The key comes back: so do the secrets.
  std::filesystem::rename(home_.app_dir() / "secret.key.saved", key_file());
  EXPECT_EQ(ok("list_repositories")["repositories"][1]["remote"]["token_hint"], "…XYZ1");
  EXPECT_EQ(ok("llm_get_config")["api_key_hint"], "…ABCD");

  // Damaged key: a new secret cannot be stored, and the key file is never replaced.
  std::ofstream(key_file(), std::ios::binary | std::ios::trunc) << "short";
  const auto refused = call("update_repository", {{"id", id}, {"input", remote_input("r", remote_block("p1", "new-token"))}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error_text(), "内部错误：序列化配置失败：the key file is damaged");
  EXPECT_EQ(testing::read_text(key_file()), "short");
  EXPECT_TRUE(call("set_app_locale", {{"locale", "en-US"}}).ok) << "other settings still save";
  EXPECT_EQ(Json::parse(config_text())["repositories"][1]["remote"]["token"], sealed_token);
}

TEST_F(ConfigSafety, AFileThatCannotBeReadIsNeverReplaced) {
  TempDir root;
  const Json input = {{"name", "n"}, {"kind", "local"}, {"local", {{"root_path", root.path().string()}}}};
  // A folder in the file's place stands for any file that cannot be read; a file without read
  // permission is one too, for every user but root.
  std::filesystem::create_directories(config_file() / "inside");
  auto answer = call("create_repository", {{"input", input}});
  EXPECT_EQ(answer.error_text(), "内部错误：写入配置失败：无法读取现有的配置文件，未作改动：Is a directory");
  EXPECT_TRUE(std::filesystem::is_directory(config_file() / "inside"));
  std::filesystem::remove_all(config_file());

  if (::geteuid() != 0) {
    write_config(R"({"mode":"offline","locale":"en-US"})");
    std::filesystem::permissions(config_file(), std::filesystem::perms::none);
    answer = call("create_repository", {{"input", input}});
    EXPECT_EQ(answer.error_text(), "内部错误：写入配置失败：无法读取现有的配置文件，未作改动：Permission denied");
    std::filesystem::permissions(config_file(), std::filesystem::perms::owner_read);
    EXPECT_EQ(config_text(), R"({"mode":"offline","locale":"en-US"})");
  }
  for (const auto& entry : std::filesystem::directory_iterator(home_.app_dir())) {
    EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos) << entry.path();
  }
}

TEST_F(ConfigSafety, ALinkedFileIsRewrittenThroughItsLink) {
  TempDir elsewhere;
  const std::filesystem::path target = elsewhere.write("dotfiles/brenlo.json", R"({"mode":"offline"})");
  std::filesystem::create_directories(home_.app_dir());
  std::filesystem::create_symlink(target, config_file());

  ok("set_app_locale", {{"locale", "en-US"}});
  EXPECT_TRUE(std::filesystem::is_symlink(config_file()));
  EXPECT_EQ(Json::parse(testing::read_text(target))["locale"], "en-US");
  EXPECT_EQ(ok("get_app_locale")["locale"], "en-US");

  // A link to a file not made yet, through a relative link: the first save makes that file.
  std::filesystem::remove(config_file());
  std::filesystem::create_directory_symlink(elsewhere.path() / "dotfiles", home_.app_dir() / "dotfiles");
  std::filesystem::create_symlink("dotfiles/brenlo.json", config_file());
  std::filesystem::remove(target);
  ok("set_app_locale", {{"locale", "zh-CN"}});
  EXPECT_TRUE(std::filesystem::is_symlink(config_file()));
  EXPECT_EQ(Json::parse(testing::read_text(target))["locale"], "zh-CN");
}

TEST_F(ConfigSafety, StoredNumbersAreKeptInTheRangesThePagesOffer) {
  write_config(R"({"mode":"online",
    "remote":{"base_url":"https://svc.example","project_id":"p","timeout_ms":0,"verify_tls":true},
    "repositories":[{"id":"a","name":"a","kind":"remote",
      "remote":{"base_url":"https://svc.example","project_id":"p","timeout_ms":9223372036854775808,"verify_tls":true}}],
    "active_repository_id":"a",
    "llm":{"context_size":0,"temperature":1e300,"max_tokens":0,"timeout_ms":9223372036854775808}})");
  EXPECT_EQ(ok("get_data_source_config")["remote"]["timeout_ms"], 10000);
  EXPECT_EQ(ok("list_repositories")["repositories"][0]["remote"]["timeout_ms"], 9007199254740991u);
  Json llm = ok("llm_get_config");
  EXPECT_EQ(llm["context_size"], 1024);
  EXPECT_EQ(llm["temperature"], 2.0);
  EXPECT_EQ(llm["max_tokens"], 64);
  EXPECT_EQ(llm["timeout_ms"], 600000);

  write_config(R"({"mode":"offline","llm":{"temperature":-0.5,"timeout_ms":0}})");
  llm = ok("llm_get_config");
  EXPECT_EQ(llm["temperature"], 0.0);
  EXPECT_EQ(llm["timeout_ms"], 1000);
}

TEST_F(ConfigSafety, ADamagedFileIsReportedOnceUnderItsKeptName) {
  ok("take_config_notice");  // whatever an earlier save in this process kept aside
  write_config("{\"mode\": \"offline\", oops");
  ok("list_repositories");
  const Json notice = ok("take_config_notice");
  ASSERT_TRUE(notice["damaged_file"].is_string()) << notice.dump();
  const std::string kept = notice["damaged_file"];
  EXPECT_TRUE(kept.starts_with("brenlo-config.json.damaged-")) << kept;
  EXPECT_EQ(testing::read_text(home_.app_dir() / kept), "{\"mode\": \"offline\", oops");
  EXPECT_TRUE(ok("take_config_notice")["damaged_file"].is_null()) << "told once";
}

TEST(UrlCredentials, OnlyTheAuthorityBeforeItsLastAtIsMaskedAndRestored) {
  const struct {
    std::string url;
    std::string masked;
  } cases[] = {
      {"https://u:p@host:8443/api", "https://***@host:8443/api"},
      {"http://a@b:p@host", "http://***@host"},
      {"https://host/path@x?q=@#@", "https://host/path@x?q=@#@"},
      {"https://host?a=b@c", "https://host?a=b@c"},
      {"host@example", "host@example"},
      {"https://@host", "https://***@host"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_with_masked_credentials(c.url), c.masked) << c.url;
    EXPECT_EQ(url_has_credentials(c.url), c.masked != c.url) << c.url;
  }
  const struct {
    std::string given;
    std::string stored;
    std::string kept;
  } kept_cases[] = {
      {"https://***@host:1/new?q", "https://u:p@host:1/old", "https://u:p@host:1/new?q"},
      {"https://***@elsewhere/x", "https://u:p@host/x", "https://elsewhere/x"},
      {"http://***@host/x", "https://u:p@host/x", "http://host/x"},
      {"https://***@host:2", "https://u:p@host:1", "https://host:2"},
      {"https://***@host", "https://host", "https://host"},
      {"https://v@host", "https://u:p@host", "https://v@host"},
      {"https://host", "https://u:p@host", "https://host"},
  };
  for (const auto& c : kept_cases) EXPECT_EQ(url_keeping_stored_credentials(c.given, c.stored), c.kept) << c.given;
}

// Several running programs change the file at once, as the desktop and scripts may.
TEST_F(ConfigSafety, ProgramsRunningAtOnceNeverLoseEachOthersRepositories) {
  constexpr int kPrograms = 8;
  constexpr int kEach = 25;
  std::vector<std::unique_ptr<testing::ChildProcess>> programs;
  for (int p = 0; p < kPrograms; ++p) {
    programs.push_back(std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{(testing::build_dir() / "brenlo-ipc").string()}));
  }
  for (int p = 0; p < kPrograms; ++p) {
    std::string requests;
    for (int r = 0; r < kEach; ++r) {
      const Json input = remote_input(std::to_string(p) + "-" + std::to_string(r), remote_block("p1", nullptr));
      requests += Json{{"cmd", "create_repository"}, {"args", {{"input", input}}}}.dump() + "\n";
    }
    programs[p]->write(requests);
    programs[p]->close_input();
  }
  for (auto& program : programs) {
    for (int r = 0; r < kEach; ++r) {
      const Json reply = Json::parse(program->read_line());
      EXPECT_TRUE(reply.contains("ok")) << reply.dump();
    }
    EXPECT_EQ(program->wait(), 0);
  }

  std::set<std::string> names;
  for (const Repository& repository : load_app_config().repositories) names.insert(repository.name);
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kPrograms * kEach + 1)) << "each program's and one default";
  EXPECT_EQ(load_app_config().repositories.size(), names.size());
}

}  // namespace
}  // namespace brenlo
