/*
 * Checks the remote HTTP client from its helpers up to whole requests. The first tests call URL
 * joining, form encoding and the two message mappings directly, without a server. The later ones
 * send requests through fetch_remote_text to a scripted double, a closed port or a refusing proxy,
 * and compare the rendered result with what the server recorded. Proxy tests look at both ends,
 * since a request that silently goes direct would also succeed.
 */
#include "remote/remote_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>
#include <vector>

#include "support/remote_double.h"

namespace brenlo {
namespace {

using testing::DoubleReply;
using testing::RemoteDouble;

// Starts from the default configuration, so token and proxy stay at their defaults until a test
// sets them.
AppConfig config_for(const std::string& base_url) {
  AppConfig config;
  config.remote.base_url = base_url;
  config.remote.timeout_ms = 5000;
  return config;
}

// Folds success and failure into one string, so a single comparison covers both. An unexpected
// success shows as "<ok: direct>" and cannot pass for an error message.
std::string error_of(const Result<std::string>& result) {
  return result ? "<ok: " + *result + ">" : render_app_error(result.error());
}

TEST(RemoteUrl, TrailingSlashesOfTheBaseAreDropped) {
  EXPECT_EQ(join_remote_url("http://h:1/base///", "/api/v1/health"), "http://h:1/base/api/v1/health");
  EXPECT_EQ(join_remote_url("http://h:1/base", "/api/v1/health"), "http://h:1/base/api/v1/health");
}

TEST(RemoteUrl, QueriesAreFormEncoded) {
  // A space becomes +, while / & and = inside a value are escaped so they cannot split the pair.
  // Non-ASCII text is escaped byte by byte: 笔 gives %E7%AC%94.
  EXPECT_EQ(form_encode({{"path", "笔记/a b&c=d.md"}, {"recursive", "true"}}),
            "path=%E7%AC%94%E8%AE%B0%2Fa+b%26c%3Dd.md&recursive=true");
}

TEST(RemoteErrors, HintsFollowTheRowOrder) {
  // The first text holds both "timed out" and "connection refused" and must get the timeout hint.
  // The mixed case of "bad Certificate" shows that matching ignores case, and the last row keeps
  // the original spelling of an unmatched text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"operation timed out after connection refused", "请求远程服务超时，请检查服务地址与超时设置"},
      {"DNS lookup failed", "无法解析远程服务地址，请检查地址是否正确"},
      {"Connection refused", "无法连接远程服务，请确认服务已启动且地址端口可访问"},
      {"bad Certificate", "TLS 校验失败，可在数据源设置中临时关闭证书校验"},
      {"Weird Thing", "请求远程服务失败：Weird Thing"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(describe_request_error(text), message) << text;
}

TEST(RemoteErrors, StatusMessagesAndDetails) {
  const std::string long_text(300 * 3, 'x');
  // 300 characters of 3 bytes each make 900 bytes. The expected detail is 160 whole characters, or
  // 480 bytes, so the cut counts characters and does not split one.
  std::string chinese;
  for (int i = 0; i < 300; ++i) chinese += "中";
  std::string first_160;
  for (int i = 0; i < 160; ++i) first_160 += "中";
  struct Case {
    long status;
    std::string body;
    std::string expected;
  };
  // A 404 names the requested resource and drops the service's detail. In the 400 row detail is an
  // object, not text, so the whole body is shown instead of falling back to message.
  const std::vector<Case> cases = {
      {204, "", "<ok: >"},
      {500, R"({"detail":"boom"})", "内部错误：远程请求失败（500）：boom"},
      {401, R"({"message":"bad token"})", "内部错误：远程鉴权失败：bad token"},
      {403, R"({"detail":"no"})", "内部错误：远程鉴权失败：no"},
      {404, R"({"detail":"whatever"})", "内部错误：远程资源不存在：notes/a.md"},
      {400, R"({"detail":{"a":1},"message":"m"})", R"(内部错误：远程请求失败（400）：{"detail":{"a":1},"message":"m"})"},
      {502, chinese, "内部错误：远程请求失败（502）：" + first_160},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(read_remote_response({c.status, c.body, {}}, "notes/a.md")), c.expected) << c.status;
  }
  // The third field is a read error, which outweighs status 200: a partial body must not be
  // returned as content.
  EXPECT_EQ(error_of(read_remote_response({200, "partial", "cut"}, "x")), "内部错误：读取响应失败：cut");
}

TEST(RemoteClient, SendsTrimmedBearerTokenAndOrderedQuery) {
  RemoteDouble service;
  service.reply("GET", "/api/v1/health", {200, "ok"});
  AppConfig config = config_for(service.base_url() + "//");
  // Only the outer blanks of the token are trimmed, the inner one is sent.
  config.remote.token = "  tok en  ";
  const auto text = fetch_remote_text(config, {"GET", "/api/v1/health", {{"z", "1 2"}, {"a", "中"}}, {}, {}}, "health");
  ASSERT_TRUE(text) << error_of(text);
  EXPECT_EQ(*text, "ok");
  const auto request = service.last_request();
  EXPECT_EQ(request.path, "/api/v1/health");
  EXPECT_EQ(request.header("Authorization"), "Bearer tok en");
  // z comes before a, so a client that sorted its parameters would fail here.
  const std::vector<std::pair<std::string, std::string>> query = {{"z", "1 2"}, {"a", "中"}};
  EXPECT_EQ(request.query, query);
}

TEST(RemoteClient, BlankTokenSendsNoAuthorization) {
  RemoteDouble service;
  service.reply("GET", "/h", {200, "ok"});
  AppConfig config = config_for(service.base_url());
  // Trimming leaves nothing, and the header is then left out altogether instead of being sent with
  // an empty token.
  config.remote.token = "   ";
  ASSERT_TRUE(fetch_remote_text(config, {"GET", "/h", {}, {}, {}}, "h"));
  EXPECT_FALSE(service.last_request().has_header("Authorization"));
}

TEST(RemoteClient, TransportFailuresGetTheirHints) {
  EXPECT_EQ(error_of(fetch_remote_text(config_for(testing::closed_port_url()), {"GET", "/h", {}, {}, {}}, "h")),
            "内部错误：无法连接远程服务，请确认服务已启动且地址端口可访问");

  RemoteDouble slow;
  // The reply is held back for 1500 ms against a limit of 200 ms, so the timeout comes first by a
  // wide margin.
  slow.reply("GET", "/h", {200, "late", "text/plain", std::chrono::milliseconds(1500)});
  AppConfig config = config_for(slow.base_url());
  config.remote.timeout_ms = 200;
  EXPECT_EQ(error_of(fetch_remote_text(config, {"GET", "/h", {}, {}, {}}, "h")),
            "内部错误：请求远程服务超时，请检查服务地址与超时设置");

  // The .invalid top-level domain is reserved and does not resolve, which makes the lookup fail
  // without depending on a real host.
  EXPECT_EQ(error_of(fetch_remote_text(config_for("http://no-such-host.invalid"), {"GET", "/h", {}, {}, {}}, "h")),
            "内部错误：无法解析远程服务地址，请检查地址是否正确");
}

TEST(RemoteClient, OversizedRepliesAreAClearReadError) {
  RemoteDouble service;
  // One byte over the cap is the smallest reply that must fail, and it fails as an error instead
  // of being cut to size.
  service.reply("GET", "/big", {200, std::string(kMaxRemoteReplyBytes + 1, 'a'), "text/plain"});
  // Serving 64 MiB can outlast the usual 5 s on a machine with every core busy; this test is about
  // the cap, so the time limit is out of its way.
  AppConfig config = config_for(service.base_url());
  config.remote.timeout_ms = 120'000;
  const auto text = fetch_remote_text(config, {"GET", "/big", {}, {}, {}}, "big");
  EXPECT_EQ(error_of(text), "内部错误：读取响应失败：响应超过 " + std::to_string(kMaxRemoteReplyBytes) + " 字节上限");
}

TEST(RemoteClient, ProxySettings) {
  RemoteDouble service;
  service.reply("GET", "/h", {200, "direct"});
  AppConfig config = config_for(service.base_url());
  config.proxy.enabled = true;
  config.proxy.url = "   ";  // blank: no proxy, no error
  EXPECT_EQ(error_of(fetch_remote_text(config, {"GET", "/h", {}, {}, {}}, "h")), "<ok: direct>");

  config.proxy.url = " ftp://user:pw@proxy:21 ";
  const auto refused = fetch_remote_text(config, {"GET", "/h", {}, {}, {}}, "h");
  const std::string message = error_of(refused);
  // Only the start is fixed, the reason after the colon is left open. The search for the password
  // below therefore covers that part as well.
  EXPECT_TRUE(message.starts_with("参数不合法：代理地址无效（ftp://***@proxy:21）：")) << message;
  EXPECT_EQ(message.find("pw@"), std::string::npos);
  EXPECT_EQ(service.requests().size(), 1u);  // nothing sent for the refused proxy

  // A proxy that does not answer is used for the request; bypass_local sends local addresses direct.
  config.proxy.url = testing::closed_port_url();
  EXPECT_EQ(error_of(fetch_remote_text(config, {"GET", "/h", {}, {}, {}}, "h")),
            "内部错误：无法连接远程服务，请确认服务已启动且地址端口可访问");
  // The proxy address is still the closed port, so a direct answer shows that the proxy was
  // skipped.
  config.proxy.bypass_local = true;
  EXPECT_EQ(error_of(fetch_remote_text(config, {"GET", "/h", {}, {}, {}}, "h")), "<ok: direct>");
}

// A forward proxy that refuses every request with 407, echoing the credentials it was sent in
// every form a hostile one might: the header's Basic pair, decoded, lower-cased, percent-encoded.
class EchoingProxy {
 public:
  // The port is bound before the thread starts, so authority() is valid once construction ends.
  // Waiting for the server to run keeps a quick destruction from calling stop before listening has
  // begun.
  EchoingProxy() {
    // The pattern matches any target, because a client sends a forward proxy the full URL instead
    // of a bare path. The handler runs on the server's threads, hence the lock.
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      const std::string authorization = request.get_header_value("Proxy-Authorization");
      authorizations_.push_back(authorization);
      response.status = 407;
      response.set_content("proxy says no to " + authorization + " / " + kUser + ":" + kPassword + " / " +
                               "US%20ER:P%40SS%3AW%2F0RD / us er:p@ss:w/0rd",
                           "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop must come before join: the thread returns from listening only once the server stops, and
  // destroying a thread that was not joined would terminate the program.
  ~EchoingProxy() {
    server_.stop();
    thread_.join();
  }
  std::string authority() const { return "127.0.0.1:" + std::to_string(port_); }
  // Returns a copy made under the lock, so the caller can compare it while the server is still
  // running.
  std::vector<std::string> authorizations() const {
    std::lock_guard lock(mutex_);
    return authorizations_;
  }

  static constexpr const char* kUser = "us er";
  static constexpr const char* kPassword = "p@ss:w/0rd";

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> authorizations_;
};

TEST(RemoteClient, AConfiguredProxyIsUsedOrTheRequestFailsAndItsCredentialsNeverShow) {
  RemoteDouble service;
  service.reply("GET", "/h", {200, "direct"});
  EchoingProxy proxy;
  AppConfig config = config_for(service.base_url());
  config.proxy.enabled = true;

  // Credentials that need escapes reach the proxy decoded, in its own header.
  config.proxy.url = "http://us%20er:p%40ss%3Aw%2F0rd@" + proxy.authority();
  const std::string message = error_of(fetch_remote_text(config, {"GET", "/h", {}, {}, {}}, "h"));
  // The four echoes are masked in turn: the Basic value, the plain user and password, the
  // percent-encoded pair as one piece, and the plain pair again.
  EXPECT_EQ(message, "内部错误：远程请求失败（407）：proxy says no to Basic *** / ***:*** / *** / ***:***");
  // A single entry also shows that the 407 was not answered with a second attempt.
  ASSERT_EQ(proxy.authorizations(), std::vector<std::string>{"Basic dXMgZXI6cEBzczp3LzByZA=="});
  for (const std::string shown : {"dXMgZXI6cEBzczp3LzByZA", "p@ss", "P%40SS", "w/0rd", "us er", "US%20ER"}) {
    EXPECT_EQ(message.find(shown), std::string::npos) << shown << " in " << message;
  }

  // What libcurl would not decode is refused before anything is sent, and never sent directly.
  for (const std::string hostile : {"http://us%0d%0aer:pw@", "http://user:p%0aw@", "http://user:p%00w@",
                                    "http://user:p%0Dw@", "socks5://us%00er:pw@", "http://user:p\nw@"}) {
    config.proxy.url = hostile + proxy.authority();
    const std::string refused = error_of(fetch_remote_text(config, {"GET", "/h", {}, {}, {}}, "h"));
    EXPECT_EQ(refused, "参数不合法：代理地址无效（" + hostile.substr(0, hostile.find("://") + 3) + "***@" +
                           proxy.authority() + "）：包含控制字符")
        << hostile;
    // The check alone must refuse the same settings, without a request being tried.
    EXPECT_FALSE(check_remote_proxy(config)) << hostile;
  }
  // The one entry is from the accepted credentials above, so none of the hostile URLs reached the
  // proxy.
  EXPECT_EQ(proxy.authorizations().size(), 1u);
  EXPECT_TRUE(service.requests().empty()) << "a request went around the proxy";
}

TEST(RemoteClient, PatchCarriesItsJsonBody) {
  RemoteDouble service;
  service.reply("PATCH", "/w", {200, "{}"});
  // The request fields are method, path, query, body and content type, in that order.
  ASSERT_TRUE(fetch_remote_text(config_for(service.base_url()),
                                {"PATCH", "/w", {}, R"({"path":"a"})", "application/json"}, "a"));
  const auto request = service.last_request();
  EXPECT_EQ(request.method, "PATCH");
  EXPECT_EQ(request.body, R"({"path":"a"})");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
}

}  // namespace
}  // namespace brenlo
