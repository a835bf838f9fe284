// The data-source and locale commands through the dispatcher.
#include <gtest/gtest.h>

#include <regex>

#include "config/app_config.h"
#include "core/config_command_test.h"
#include "lib/app_error.h"
#include "lib/ui_language.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::TempDir;

// Supplies the `config` argument of set_data_source_config; the language and locale tests need
// only what the base class gives.
class SettingsCommands : public testing::ConfigCommandTest {
 protected:
  // A valid online configuration without a locale. `token` may be null to keep the stored one, and
  // an `offline` block is added only for a given root, without `ignore`, so both ways of leaving
  // something out can be tried.
  static Json data_source(Json token, std::string root = {}) {
    Json config = {{"mode", "online"},
                   {"remote", {{"base_url", "https://svc"}, {"project_id", "p"}, {"token", std::move(token)},
                               {"timeout_ms", 3000}, {"verify_tls", false}}},
                   {"proxy", {{"enabled", true}, {"url", "socks5h://127.0.0.1:1080"}, {"bypass_local", true}}}};
    if (!root.empty()) config["offline"] = {{"root_path", root}};
    return config;
  }
};

TEST_F(SettingsCommands, GetDataSourceConfigAnswersTheDefaultsAndWritesNothing) {
  // Compared as text, so the order of the keys counts too. With no file on disk the defaults are
  // answered, and reading them must not create one.
  EXPECT_EQ(ok("get_data_source_config").dump(),
            R"({"mode":"offline","offline":{"root_path":null,"ignore":[]},)"
            R"("proxy":{"enabled":false,"url":null,"bypass_local":false},)"
            R"("remote":{"base_url":"http://127.0.0.1:8000","project_id":null,"timeout_ms":10000,"verify_tls":true,)"
            R"("has_token":false,"token_hint":null},"locale":"zh-CN"})");
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(SettingsCommands, SetDataSourceConfigReplacesOnlyTheDataSourceFields) {
  TempDir root;
  const Json repositories_before = ok("list_repositories");
  // These two fields lie outside the data source and are set to values other than the defaults, so
  // a command that rebuilt the whole configuration would visibly lose them.
  ASSERT_TRUE(update_app_config([](AppConfig& config) -> Result<void> {
    config.llm.model_chat = "m";
    config.locale = "en";
    return {};
  }));

  // The token has blanks around it. The hint leaves them out and shows "…DEFG", while the stored
  // token keeps them, as the last check of this test shows.
  Json reply = ok("set_data_source_config", {{"config", data_source("  tok-ABCDEFG ", root.path().string())}});
  EXPECT_TRUE(std::regex_match(reply["saved_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)")));
  const Json& view = reply["config"];
  EXPECT_EQ(view["mode"], "online");
  EXPECT_EQ(view["offline"]["ignore"].size(), 5u) << "an offline block without ignore gets the default names";
  EXPECT_EQ(view["remote"]["has_token"], true);
  EXPECT_EQ(view["remote"]["token_hint"], "…DEFG");
  EXPECT_EQ(view["proxy"]["url"], "socks5h://127.0.0.1:1080");
  EXPECT_EQ(view["locale"], "en") << "the stored locale, whatever the argument carried";
  EXPECT_EQ(config_text().find("tok-ABCDEFG"), std::string::npos);

  // Without an `offline` block the root is cleared and the ignore list is empty, unlike the five
  // default names above. The token is the exception: null or blank text keeps it.
  for (const Json& keep : {Json(nullptr), Json("  ")}) {
    reply = ok("set_data_source_config", {{"config", data_source(keep)}});
    EXPECT_EQ(reply["config"]["remote"]["token_hint"], "…DEFG");
    EXPECT_TRUE(reply["config"]["offline"]["root_path"].is_null());
    EXPECT_TRUE(reply["config"]["offline"]["ignore"].empty());
  }
  EXPECT_EQ(ok("list_repositories"), repositories_before);
  EXPECT_EQ(load_app_config().llm.model_chat, "m");
  EXPECT_EQ(load_app_config().remote.token, "  tok-ABCDEFG ") << "stored exactly as given";
}

TEST_F(SettingsCommands, SetDataSourceConfigRefusesBadInputAndChangesNothing) {
  ok("list_repositories");
  const std::string before = config_text();
  // Each configuration starts from the valid one and gets a single fault, so the expected message
  // can have only one cause.
  Json capital = data_source(nullptr);
  capital["mode"] = "Online";
  Json no_mode = data_source(nullptr);
  no_mode.erase("mode");
  Json bad_llm = data_source(nullptr);
  // The command does not store `llm`, but the block is still read, and a wrong type in it refuses
  // the whole argument.
  bad_llm["llm"] = {{"temperature", "hot"}};
  Json long_url = data_source(nullptr);
  long_url["remote"]["base_url"] = std::string(70000, 'u');
  // Wrapping the empty array 100 times gives 101 levels. The depth is refused although it sits
  // under `extra`, a key that no valid configuration here carries.
  Json deep = Json::array();
  for (int i = 0; i < 100; ++i) deep = Json::array({deep});
  Json deeply = data_source(nullptr);
  deeply["extra"] = deep;
  const struct {
    Json payload;
    std::string expected;
  } cases[] = {
      {Json::object(), "command set_data_source_config missing required key config"},
      {{{"config", "offline"}},
       "invalid args `config` for command `set_data_source_config`: invalid type: string \"offline\", expected struct AppConfig"},
      {{{"config", no_mode}}, "invalid args `config` for command `set_data_source_config`: missing field `mode`"},
      {{{"config", capital}},
       "invalid args `config` for command `set_data_source_config`: unknown variant `Online`, expected `offline` or `online`"},
      {{{"config", bad_llm}},
       "invalid args `config` for command `set_data_source_config`: invalid type: string \"hot\", expected f32"},
      {{{"config", long_url}},
       "invalid args `config` for command `set_data_source_config`: invalid length 70000, expected a text of at most 16384 bytes"},
      {{{"config", deeply}}, "invalid args `config` for command `set_data_source_config`: recursion limit exceeded"},
      {{{"config", data_source(nullptr, home_.home().string())}},
       "参数不合法：不允许把磁盘根目录、系统目录、用户主目录或程序数据目录设为资料库根目录"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("set_data_source_config", c.payload).error_text(), c.expected);
    EXPECT_EQ(config_text(), before);
  }
}

TEST_F(SettingsCommands, SetAppLocaleSwitchesTheLanguageAndStoresTheNormalForm) {
  EXPECT_EQ(ok("get_app_locale").dump(), R"({"locale":"zh-CN"})");
  // The code is brought to its normal form before it is stored: blanks go, the underscore becomes
  // a hyphen and the letter case is set, so " EN_us " ends as "en-US".
  EXPECT_EQ(ok("set_app_locale", {{"locale", " EN_us "}}).dump(), R"({"locale":"en-US"})");
  EXPECT_TRUE(ui_language_is_english());
  EXPECT_EQ(render_app_error(invalid_input("x")), "Invalid input: x");
  // The language switch reaches errors rendered by render_app_error, but this refusal keeps its
  // Chinese prefix.
  EXPECT_EQ(call("set_active_repository", {{"id", "none"}}).error_text(), "参数不合法：仓库不存在或已被删除");
  EXPECT_EQ(ok("get_app_locale").dump(), R"({"locale":"en-US"})");
  EXPECT_NE(config_text().find("\"locale\": \"en-US\""), std::string::npos) << "a new process reads it back";

  // A language that is not offered is no error: it falls back to "zh-CN", and the reply names what
  // was stored, not what was asked for.
  EXPECT_EQ(ok("set_app_locale", {{"locale", "fr-FR"}}).dump(), R"({"locale":"zh-CN"})");
  EXPECT_FALSE(ui_language_is_english());
  EXPECT_EQ(load_app_config().locale, "zh-CN");
}

TEST_F(SettingsCommands, SetAppLocaleRefusesGarbledOrOverlongTextAndChangesNothing) {
  // Set to English first, so that a wrong fallback to the default "zh-CN" would show in both the
  // flag and the file.
  ok("set_app_locale", {{"locale", "en-US"}});
  const std::string before = config_text();
  // The second text would be a valid code once trimmed, but with 100 blanks it has 105 bytes and
  // is refused, so the length is judged before trimming.
  for (const std::string& bad : {std::string("en\xFF"), "en-US" + std::string(100, ' ')}) {
    EXPECT_EQ(call("set_app_locale", {{"locale", bad}}).error_text(), "参数不合法：语言代码不合法");
    EXPECT_TRUE(ui_language_is_english());
    EXPECT_EQ(config_text(), before);
  }
  // A value of the wrong type fails while the arguments are read, so it gets the English argument
  // error and not the refusal above.
  EXPECT_EQ(call("set_app_locale", {{"locale", 5}}).error_text(),
            "invalid args `locale` for command `set_app_locale`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(config_text(), before);
}

TEST_F(SettingsCommands, GetAppLocaleAnswersTheStoredTextUnchanged) {
  // Stored directly, because set_app_locale would turn "en" into "en-US" and hide whether reading
  // changes the text.
  ASSERT_TRUE(update_app_config([](AppConfig& config) -> Result<void> {
    config.locale = "en";
    return {};
  }));
  EXPECT_EQ(ok("get_app_locale").dump(), R"({"locale":"en"})");
  EXPECT_FALSE(ui_language_is_english()) << "reading the locale does not switch the flag";
}

TEST_F(SettingsCommands, SetAppLocaleOverADamagedFileKeepsItAndStoresTheDefaultsWithTheLocale) {
  std::filesystem::create_directories(home_.app_dir());
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the first command. The folder had to be made first, as opening a file does not create
  // it.
  std::ofstream(config_file()) << "{]";
  // The argument is refused before the damaged file is touched, so its text is still there
  // afterwards.
  EXPECT_EQ(call("set_app_locale", Json::object()).error_text(), "command set_app_locale missing required key locale");
  EXPECT_EQ(config_text(), "{]");
  EXPECT_EQ(ok("set_app_locale", {{"locale", "en"}}).dump(), R"({"locale":"en-US"})");
  EXPECT_EQ(load_app_config().locale, "en-US");
  int kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home_.app_dir())) {
    // starts_with gives a bool, which adds 1 for each kept copy. Exactly one is expected: the
    // damaged text is set aside once, when the locale is stored.
    kept += entry.path().filename().string().starts_with("brenlo-config.json.damaged-");
  }
  EXPECT_EQ(kept, 1);
}

}  // namespace
}  // namespace brenlo
