// A service that echoes the bearer token back in its error replies: no text the commands answer
// shows the token, whether the echo is raw, inside a JSON string or written with JSON escapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/app_config.h"
#include "lib/secret_mask.h"
#include "search/backend/remote_target.h"
#include "support/call_command.h"
#include "support/remote_double.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::DoubleReply;
using testing::RemoteDouble;

constexpr std::string_view kToken = "sk-live/4f9c2a7e81b3d605";

// Every run of eight characters of the token: a text holding none of them shows no useful part.
bool shows_part_of_token(const std::string& text) {
  for (std::size_t at = 0; at + 8 <= kToken.size(); ++at) {
    if (text.find(kToken.substr(at, 8)) != std::string::npos) return true;
  }
  return false;
}

// The token as a JSON string writes it when every "-" and "/" is escaped.
std::string escaped_token() {
  std::string out;
  for (const char c : kToken) {
    if (c == '-') out += "\\u002d";
    else if (c == '/') out += "\\/";
    else out += c;
  }
  return out;
}

TEST(SecretMask, MasksEveryFormOfTheSecretAndNothingElse) {
  const struct {
    std::string text;
    std::string secret;
    std::string masked;
  } cases[] = {
      {"bad sk-1 here sk-1", "sk-1", "bad *** here ***"},
      {R"({"detail":"bad sk\u002D1"})", "sk-1", R"({"detail":"bad ***"})"},
      {R"(a\/b and a/b)", "a/b", "*** and ***"},
      {"key=sk%2D1&k=SK-1&x=Sk%2d1", "sk-1", "key=***&k=***&x=***"},  // percent-encoded, other case
      {R"(bad SK\u002D1)", "sk-1", "bad ***"},
      {"pass word and pass+word and pass%20word", "pass word", "*** and *** and ***"},
      {"%E5%AF%86 and 密", "密", "*** and ***"},  // bytes of a UTF-8 character, encoded one by one
      {"sk-", "sk-1", "sk-"},           // only part of the secret: nothing to mask
      {"sk\\u002", "sk-1", "sk\\u002"},  // a cut escape is no occurrence
      {"any text", "", "any text"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_secret(c.text, c.secret), c.masked) << c.text;
}

TEST(SecretMask, SeveralSecretsAreMaskedLongestFirst) {
  const std::vector<std::string> secrets = {"pw", "user:pw", ""};
  EXPECT_EQ(mask_secrets("user:pw then pw then USER%3APW", secrets), "*** then *** then ***");
}

class EchoedToken : public ::testing::Test {
 protected:
  void SetUp() override {
    AppConfig config;
    config.remote.base_url = service_.base_url();
    config.remote.project_id = "proj";
    config.remote.token = "  " + std::string(kToken) + " ";
    config.remote.timeout_ms = 5000;
    ASSERT_TRUE(save_app_config(config).has_value());
  }

  testing::Answer call(const std::string& name, Json payload = Json::object()) {
    return testing::call_bound_command(app_, name, std::move(payload));
  }

  testing::IsolatedHome home_;
  AppContext app_;
  RemoteDouble service_;
};

TEST_F(EchoedToken, NoCommandShowsTheTokenTheServiceEchoed) {
  const std::string padding(140, '.');  // puts the echo across the 160-character cut of a body
  const std::vector<std::pair<int, std::string>> echoes = {
      {401, R"({"detail":"invalid token )" + std::string(kToken) + R"("})"},
      {403, R"({"message":"invalid token )" + escaped_token() + R"("})"},
      {500, "plain text " + padding + std::string(kToken)},
      {502, "plain text " + padding + escaped_token()},
  };
  struct Command {
    std::string name;
    Json args;
    std::string method;
    std::string path;
  };
  const std::vector<Command> commands = {
      {"remote_read_file", {{"path", "a.md"}}, "GET", "/api/v1/projects/proj/files/content"},
      {"shared_list_tags", Json::object(), "GET", "/api/v1/projects/proj/shared-files/tags"},
      {"shared_document_bytes", {{"docId", 1}}, "GET", "/api/v1/projects/proj/shared-files/document"},
      {"check_remote_connection", Json::object(), "GET", "/api/v1/health"},
  };
  for (const auto& [status, body] : echoes) {
    for (const Command& command : commands) {
      service_.reply(command.method, command.path, {status, body});
      const auto answer = call(command.name, command.args);
      const std::string text = answer.ok ? answer.value["message"].get<std::string>() : answer.error_text();
      EXPECT_NE(answer.ok && answer.value["ok"] == true, true) << command.name;
      EXPECT_FALSE(shows_part_of_token(text)) << command.name << " " << status << ": " << text;
      EXPECT_NE(text.find("***"), std::string::npos) << command.name << " " << status << ": " << text;
    }
  }
  // Nor does the reason an index copy keeps on disk for a file it could not fetch.
  service_.reply("GET", "/api/v1/projects/proj/files/content", {401, R"({"detail":"bad )" + escaped_token() + R"("})"});
  search::RemoteSearchTarget target;
  target.project_id = "proj";
  EXPECT_EQ(search::fetch_remote_text_blocking(target, "a.md", 100).message, "远程请求失败（401）：bad ***");

  // The token still goes out, in its header only.
  EXPECT_EQ(service_.last_request().header("Authorization"), "Bearer " + std::string(kToken));
}

}  // namespace
}  // namespace brenlo
