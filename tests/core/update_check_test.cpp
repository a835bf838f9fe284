// check_update against a local HTTPS update service whose certificate only these tests trust:
// every kind of manifest, every refusal, and the transport failures. The running version is the
// project's, 0.1.0.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "commands/update.h"
#include "support/call_command.h"
#include "support/https_test_server.h"

namespace brenlo {
namespace {

using namespace std::chrono_literals;

// Its host has to stay in the allowed list of endpoint(), since the manifests meant to be accepted
// carry this page.
constexpr const char* kPage = "https://brenlo.app/download";

// A manifest for `version` with an allowed download page; `extra` members are merged in (a null
// member is removed).
Json manifest(std::string_view version, Json extra = Json::object()) {
  Json value = {{"version", version}, {"download", {{"page_url", kPage}}}};
  // Merging is shallow: an extra "download" replaces the whole default object, page_url included,
  // so a case that still wants a valid page has to repeat it.
  for (auto& [key, member] : extra.items()) {
    // Because null erases, this helper cannot produce a member that is explicitly null; such a
    // document has to go through serve_text.
    if (member.is_null()) value.erase(key);
    else value[key] = member;
  }
  return value;
}

// Gives each test its own HTTPS server with a scripted reply. A test sets the reply with serve or
// serve_text, then calls check(), which sends a real request that answer() handles on a server
// thread. The reply, the stall flag and the counters are shared between the two threads under
// mutex_. A reply stays in place until the next serve call, so one test can run through a table of
// manifests.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void serve(const Json& document) { serve_text(document.dump()); }
  // The status goes back to 200 unless it is passed, so an error status from an earlier call does
  // not leak into the next reply.
  void serve_text(std::string body, int status = 200) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
    status_ = status;
  }
  // Later requests are still counted but get no reply until release(). The handler's wait has no
  // time limit, so a test that stalls has to release before it ends.
  void stall_until_released() {
    std::lock_guard lock(mutex_);
    stall_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    stall_ = false;
    released_.notify_all();
  }
  int requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // The host list is what download.page_url is checked against; the manifest itself comes from the
  // local server, whose host is not in it. The 8 s limit leaves room for a slow machine, and the
  // timeout test shortens it on its own copy.
  UpdateEndpoint endpoint() const {
    return {server_.origin() + "/desktop/update/latest.json", server_.ca_file(), {"brenlo.app", "www.brenlo.app"}, 8s};
  }
  Result<Json> check(std::string_view edition = "full") { return check_update_at(endpoint(), edition); }

  // The answer, or the error text ("" when the check answered).
  static std::string error_of(const Result<Json>& result) { return result ? "" : render_app_error(result.error()); }

  std::string manifest_url() const { return endpoint().manifest_url; }

 private:
  void answer(const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(mutex_);
    // Counted before the wait, so a request that is being stalled already shows in requests().
    ++requests_;
    paths_.push_back(request.path);
    // The wait gives up the mutex while it blocks; otherwise release() could never take it to
    // clear stall_. Testing the flag in the predicate also covers spurious wake-ups and a release
    // that came first.
    released_.wait(lock, [&] { return !stall_; });
    response.status = status_;
    response.set_content(body_, "application/json");
  }

 protected:
  std::vector<std::string> paths_;

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::string body_;
  int status_ = 200;
  bool stall_ = false;
  int requests_ = 0;
  // Has to stay the last member: members are built in order and destroyed in reverse, so the
  // mutex, condition variable and reply exist before the first request can arrive and outlive the
  // server.
  testing::HttpsTestServer server_{[this](const auto& request, auto& response) { answer(request, response); }};
};

TEST_F(UpdateCheckTest, AnswersEveryMemberInOrder) {
  // The leading "v" is gone from latest_version in the answer, and schema_version and edition are
  // checked but not passed on.
  serve(manifest("v0.2.0", {{"schema_version", 2},
                            {"edition", "full"},
                            {"program_name", "Brenlo Desktop"},
                            {"pub_date", "2026-12-01"},
                            {"notes", "修复若干问题"},
                            {"download", {{"page_url", kPage}, {"hash", std::string(64, 'a')}}}}));
  const auto answer = check();
  ASSERT_TRUE(answer) << error_of(answer);
  const Json expected_start = {{"current_version", "0.1.0"},
                               {"program_name", "Brenlo Desktop"},
                               {"latest_version", "0.2.0"},
                               {"has_update", true},
                               {"notes", Json::array({{{"type", "note"}, {"text", "修复若干问题"}}})},
                               {"pub_date", "2026-12-01"},
                               {"download", {{"page_url", kPage}, {"hash_algorithm", "sha256"}, {"hash", std::string(64, 'a')}}}};
  // checked_at depends on the clock, so it is taken out before the comparison and judged by its
  // shape below.
  Json without_time = *answer;
  const std::string checked_at = without_time["checked_at"].get<std::string>();
  without_time.erase("checked_at");
  EXPECT_EQ(without_time, expected_start);
  // The ends of the object show that members keep the order they were added in; an object sorted
  // by key would start with checked_at.
  EXPECT_EQ(answer->begin().key(), "current_version");
  EXPECT_EQ((--answer->end()).key(), "checked_at");
  // 23 characters are 19 for date and time ("2026-12-01 08:00:00") plus 4 for " UTC".
  EXPECT_TRUE(checked_at.ends_with(" UTC") && checked_at.size() == 23) << checked_at;
  EXPECT_EQ(paths_, std::vector<std::string>{"/desktop/update/latest.json"});
}

// The edition has to match exactly, with no case folding or trimming. The zero request count shows
// that the refusal comes before the network is touched.
TEST_F(UpdateCheckTest, RefusesAnUnknownEditionBeforeAnyRequest) {
  for (const std::string_view edition : {"FULL", " full", "beta", ""}) {
    EXPECT_EQ(error_of(check(edition)), "参数不合法：未知程序变体：" + std::string(edition));
  }
  EXPECT_EQ(requests(), 0);
}

TEST_F(UpdateCheckTest, RanksThePublishedVersionAgainstTheRunningOne) {
  // Every leading "v" or "V" is dropped, even two. A pre-release ranks below its own release, so
  // 0.1.0-rc.1 is no update for 0.1.0, but 0.1.1-beta.1 is. Build metadata counts here: 0.1.0+2
  // ranks above 0.1.0, although SemVer precedence ignores it.
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"0.1.0", "0.1.0", false},          {"v0.1.0", "0.1.0", false},       {"V0.1.0", "0.1.0", false},
      {"vv0.2.0", "0.2.0", true},         {"0.1.1-beta.1", "0.1.1-beta.1", true},
      {"0.1.0-rc.1", "0.1.0-rc.1", false}, {"0.1.0+2", "0.1.0+2", true},    {"0.0.9", "0.0.9", false},
  };
  for (const auto& [version, latest, has_update] : cases) {
    serve(manifest(version));
    const auto answer = check();
    ASSERT_TRUE(answer) << version << ": " << error_of(answer);
    EXPECT_EQ((*answer)["latest_version"], latest) << version;
    EXPECT_EQ((*answer)["has_update"], has_update) << version;
  }
}

TEST_F(UpdateCheckTest, RefusesAVersionThatIsNotSemver) {
  // "1.0" lacks the patch number and "01.0.0" has a leading zero. Only the start of the message is
  // compared, as the parser's own reason follows it.
  for (const std::string_view version : {"1.0", "01.0.0"}) {
    serve(manifest(version));
    EXPECT_TRUE(error_of(check()).starts_with("参数不合法：版本号 " + std::string(version) + " 不合法："));
  }
}

TEST_F(UpdateCheckTest, AnswersEachEditionFromItsOwnEntryOfAnEditionMap) {
  serve(Json{{"full", manifest("0.2.0", {{"edition", "full"}})}, {"llm", manifest("0.3.0", {{"edition", "llm"}})}});
  EXPECT_EQ((*check("full"))["latest_version"], "0.2.0");
  EXPECT_EQ((*check("llm"))["latest_version"], "0.3.0");

  // A lone "llm" key is enough to make the document an edition map, so the error names the missing
  // edition and not a missing version.
  serve(Json{{"llm", manifest("0.3.0")}});
  EXPECT_EQ(error_of(check("full")), "参数不合法：版本清单缺少 full 变体");

  // Manifest members beside a "full" key: still an edition map.
  Json mixed = manifest("9.0.0");
  mixed["full"] = manifest("0.2.0");
  serve(mixed);
  EXPECT_EQ((*check("full"))["latest_version"], "0.2.0");
  // The 9.0.0 at the top level is no fallback for an edition without an entry.
  EXPECT_EQ(error_of(check("llm")), "参数不合法：版本清单缺少 llm 变体");
}

TEST_F(UpdateCheckTest, RefusesAManifestMeantForAnotherProgramOrFormat) {
  // Each row changes one member of an otherwise acceptable manifest. Names are compared exactly,
  // so "brenlo desktop" in lower case is refused too.
  const std::pair<Json, std::string> cases[] = {
      {{{"schema_version", 3}}, "参数不合法：不支持的更新清单 schema_version：3"},
      {{{"edition", "llm"}}, "参数不合法：版本清单 edition=llm 与当前程序 full 不一致"},
      {{{"program_name", "brenlo-llm"}}, "参数不合法：版本清单 program_name=brenlo-llm 与当前程序 Brenlo Desktop 不一致"},
      {{{"program_name", "brenlo desktop"}}, "参数不合法：版本清单 program_name=brenlo desktop 与当前程序 Brenlo Desktop 不一致"},
  };
  for (const auto& [extra, expected] : cases) {
    serve(manifest("0.2.0", extra));
    EXPECT_EQ(error_of(check()), expected) << extra.dump();
  }
  // Schema 2 and 0 are accepted where 3 was refused. The null row sends a manifest without the
  // member, because manifest() erases it.
  for (const Json& schema : {Json(2), Json(0), Json(nullptr)}) {
    serve(manifest("0.2.0", {{"schema_version", schema}}));
    EXPECT_EQ(error_of(check()), "") << schema.dump();
  }
}

TEST_F(UpdateCheckTest, RefusesAMalformedManifestAsAnInternalError) {
  // Broken syntax and wrong member types are internal errors, while well-typed values that break a
  // rule are reported as invalid parameters. schema_version must be an unsigned 32-bit integer:
  // -1, "1" and 1.0 fail, and so does 4294967296, which is 2^32, one past the largest.
  const std::pair<std::string, std::string> cases[] = {
      {"not json", "内部错误：解析版本清单失败："},
      {"", "内部错误：解析版本清单失败："},
      {"\"0.2.0\"", "内部错误：版本清单字段不合法："},
      {"null", "内部错误：版本清单字段不合法："},
      {"[]", "内部错误：版本清单字段不合法："},
      {manifest("0.2.0", {{"version", nullptr}}).dump(), "内部错误：版本清单字段不合法：missing field `version`"},
      {manifest("0.2.0", {{"version", 2}}).dump(), "内部错误：版本清单字段不合法："},
      {manifest("0.2.0", {{"schema_version", -1}}).dump(), "内部错误：版本清单字段不合法："},
      {manifest("0.2.0", {{"schema_version", "1"}}).dump(), "内部错误：版本清单字段不合法："},
      {manifest("0.2.0", {{"schema_version", 1.0}}).dump(), "内部错误：版本清单字段不合法："},
      {manifest("0.2.0", {{"schema_version", 4294967296}}).dump(), "内部错误：版本清单字段不合法："},
      {manifest("0.2.0", {{"pub_date", 20261201}}).dump(), "内部错误：版本清单字段不合法："},
      {manifest("0.2.0", {{"download", "https://brenlo.app/"}}).dump(), "内部错误：版本清单字段不合法："},
      {manifest("0.2.0", {{"download", {{"hash", 1}}}}).dump(), "内部错误：版本清单字段不合法："},
  };
  for (const auto& [body, prefix] : cases) {
    serve_text(body);
    const std::string error = error_of(check());
    // The prefixes end in a colon, so an error that still ends in one would have lost the detail
    // that should follow.
    EXPECT_TRUE(error.starts_with(prefix) && !error.ends_with("：")) << body << " -> " << error;
  }
}

TEST_F(UpdateCheckTest, TakesTheLaterOfTwoEqualMemberNames) {
  // Written as raw text because a Json object built by manifest() holds each name once. The two
  // versions differ, so the answer tells which one was taken.
  serve_text(R"({"version": "0.0.1", "version": "0.3.0", "download": {"page_url": "https://brenlo.app/"}})");
  EXPECT_EQ((*check())["latest_version"], "0.3.0");
}

TEST_F(UpdateCheckTest, NormalisesTheReleaseNotes) {
  // A plain string becomes one entry of type "note", even when it is empty. In an array, strings
  // and objects may mix; a type that is not a string (5) falls back to "note", and unknown members
  // such as "extra" are dropped. The null row tests a manifest without notes.
  const std::pair<Json, Json> accepted[] = {
      {nullptr, Json::array()},
      {"one", Json::array({{{"type", "note"}, {"text", "one"}}})},
      {"", Json::array({{{"type", "note"}, {"text", ""}}})},
      {Json::array({"a", {{"type", "fix"}, {"text", "b"}}, {{"text", "c"}, {"type", 5}, {"extra", true}}}),
       Json::array({{{"type", "note"}, {"text", "a"}}, {{"type", "fix"}, {"text", "b"}}, {{"type", "note"}, {"text", "c"}}})},
  };
  for (const auto& [notes, expected] : accepted) {
    serve(manifest("0.2.0", {{"notes", notes}}));
    const auto answer = check();
    ASSERT_TRUE(answer) << notes.dump() << ": " << error_of(answer);
    EXPECT_EQ((*answer)["notes"], expected) << notes.dump();
  }
  // One bad entry refuses the whole list: the valid "a" before the null does not save it.
  const std::pair<Json, std::string> refused[] = {
      {Json::array({1}), "参数不合法：notes 条目必须是字符串或 { type, text } 对象"},
      {Json::array({"a", nullptr}), "参数不合法：notes 条目必须是字符串或 { type, text } 对象"},
      {Json::array({{{"type", "fix"}}}), "参数不合法：notes 条目缺少 text 字段"},
      {Json::array({{{"text", 7}}}), "参数不合法：notes 条目缺少 text 字段"},
      {Json::object(), "参数不合法：notes 必须是字符串或数组"},
      {true, "参数不合法：notes 必须是字符串或数组"},
      {3, "参数不合法：notes 必须是字符串或数组"},
  };
  for (const auto& [notes, expected] : refused) {
    // A note that is present but null counts as absent, so an explicit null goes in as text.
    serve_text(R"({"version": "0.2.0", "download": {"page_url": "https://brenlo.app/"}, "notes": )" + notes.dump() + "}");
    EXPECT_EQ(error_of(check()), expected) << notes.dump();
  }
}

TEST_F(UpdateCheckTest, ChecksTheDownloadPageAndChecksum) {
  // The second row has no page_url because its download object replaces the default one. Hosts are
  // compared whole, so the subdomain dl.brenlo.app is refused although brenlo.app is allowed. The
  // algorithm name allows neither capitals nor a trailing space. The three hashes fail in turn on
  // capitals, on length (63) and on a character that is not hexadecimal, the last at the right
  // length of 64.
  const std::pair<Json, std::string> cases[] = {
      {{{"download", nullptr}}, "参数不合法：版本清单缺少 download.page_url"},
      {{{"download", {{"hash_algorithm", "sha256"}}}}, "参数不合法：版本清单缺少 download.page_url"},
      {{{"download", {{"page_url", "http://brenlo.app/download"}}}}, "参数不合法：download.page_url 必须使用 HTTPS"},
      {{{"download", {{"page_url", "https://dl.brenlo.app/x"}}}},
       "参数不合法：download.page_url 不在允许的主机白名单内：https://dl.brenlo.app/x"},
      {{{"download", {{"page_url", "not a url"}}}}, "参数不合法：download.page_url 不是合法 URL：relative URL without a base"},
      {{{"download", {{"page_url", kPage}, {"hash_algorithm", "SHA256"}}}}, "参数不合法：不支持的 hash_algorithm：SHA256"},
      {{{"download", {{"page_url", kPage}, {"hash_algorithm", "sha256 "}}}}, "参数不合法：不支持的 hash_algorithm：sha256 "},
      {{{"download", {{"page_url", kPage}, {"hash", std::string(64, 'A')}}}},
       "参数不合法：download.hash 必须是小写 64 位 SHA-256 十六进制字符串"},
      {{{"download", {{"page_url", kPage}, {"hash", std::string(63, 'a')}}}},
       "参数不合法：download.hash 必须是小写 64 位 SHA-256 十六进制字符串"},
      {{{"download", {{"page_url", kPage}, {"hash", std::string(63, 'a') + "g"}}}},
       "参数不合法：download.hash 必须是小写 64 位 SHA-256 十六进制字符串"},
  };
  for (const auto& [extra, expected] : cases) {
    serve(manifest("0.2.0", extra));
    EXPECT_EQ(error_of(check()), expected) << extra.dump();
  }
}

TEST_F(UpdateCheckTest, FallsBackToTheTopLevelDownloadUrl) {
  // Scheme and host are matched without regard to case, yet the address is answered as it was
  // written. The hash members are present even when the manifest gives none: sha256 and null.
  serve(manifest("0.2.0", {{"download", nullptr}, {"download_url", "HTTPS://WWW.BRENLO.APP/get"}}));
  auto answer = check();
  ASSERT_TRUE(answer) << error_of(answer);
  EXPECT_EQ((*answer)["download"],
            (Json{{"page_url", "HTTPS://WWW.BRENLO.APP/get"}, {"hash_algorithm", "sha256"}, {"hash", nullptr}}));

  // A page_url inside download wins over download_url.
  serve(manifest("0.2.0", {{"download_url", "http://elsewhere.test/"}}));
  answer = check();
  // The unused download_url would fail both the HTTPS and the host rule, so success here also
  // shows that it is not checked when page_url is present.
  ASSERT_TRUE(answer) << error_of(answer);
  EXPECT_EQ((*answer)["download"]["page_url"], kPage);
}

TEST_F(UpdateCheckTest, DecodesInvalidUtf8AsReplacementCharacters) {
  // The literal is split after \xFF because a hex escape takes every hex digit that follows, and
  // "b" is one. The body is raw text, since dumping a Json string that is not valid UTF-8 throws.
  serve_text("{\"version\": \"0.2.0\", \"notes\": \"a\xFF" "b\", \"download\": {\"page_url\": \"https://brenlo.app/\"}}");
  const auto answer = check();
  ASSERT_TRUE(answer) << error_of(answer);
  EXPECT_EQ((*answer)["notes"][0]["text"], "a\xEF\xBF\xBD" "b");
}

TEST_F(UpdateCheckTest, ReportsAStatusOutside2xxWithItsReason) {
  serve_text("{}", 404);
  EXPECT_EQ(error_of(check()), "内部错误：版本清单 " + manifest_url() + " 返回 HTTP 404 Not Found");
  // 599 has no registered reason phrase, so a fixed placeholder stands in its place.
  serve_text("{}", 599);
  EXPECT_EQ(error_of(check()), "内部错误：版本清单 " + manifest_url() + " 返回 HTTP 599 <unknown status code>");
  // A redirect status is an error like the others outside 2xx; the fixture sends no Location
  // header with it.
  serve_text("{}", 302);
  EXPECT_EQ(error_of(check()), "内部错误：版本清单 " + manifest_url() + " 返回 HTTP 302 Found");
}

TEST_F(UpdateCheckTest, RefusesABodyOverOneMebibyte) {
  // 1 << 20 is 1048576, so the padding alone fills the mebibyte and the JSON around it takes the
  // body past the limit. The expected error is about reading the response, not about parsing it.
  serve_text(R"({"version": "0.2.0", "pad": ")" + std::string(1 << 20, 'x') + "\"}");
  EXPECT_TRUE(error_of(check()).starts_with("内部错误：读取版本清单响应失败：")) << error_of(check());
}

TEST_F(UpdateCheckTest, GivesUpWhenTheServerSendsNothingInTime) {
  stall_until_released();
  UpdateEndpoint quick = endpoint();
  // Shortened on a copy so that the test does not have to sit out the 8 s of endpoint().
  quick.time_limit = 300ms;
  const std::string error = error_of(check_update_at(quick, "full"));
  // Must come after the check has returned, or the reply could still arrive in time, and before
  // the fixture goes, so that the blocked handler can finish.
  release();
  EXPECT_TRUE(error.starts_with("内部错误：请求版本清单 " + manifest_url() + " 失败：")) << error;
  EXPECT_NE(error.find("timed out"), std::string::npos) << error;
}

TEST_F(UpdateCheckTest, VerifiesTheServerCertificate) {
  // The manifest served is a good one, which leaves the certificate as the cause of the failure.
  serve(manifest("0.2.0"));
  UpdateEndpoint system_trust = endpoint();
  // With no CA file named, the test server's certificate has nothing to vouch for it, and the
  // connection fails before any manifest is read.
  system_trust.ca_file.clear();
  const std::string error = error_of(check_update_at(system_trust, "full"));
  EXPECT_TRUE(error.starts_with("内部错误：请求版本清单 " + manifest_url() + " 失败：")) << error;
  EXPECT_NE(error.find("certificate"), std::string::npos) << error;
}

TEST_F(UpdateCheckTest, CompletesCallsMadeAtTheSameTime) {
  serve(manifest("0.2.0"));
  // std::launch::async gives each call its own thread; with the default policy both could be
  // deferred and run one after the other inside get().
  auto first = std::async(std::launch::async, [&] { return check(); });
  auto second = std::async(std::launch::async, [&] { return check(); });
  const auto a = first.get();
  const auto b = second.get();
  ASSERT_TRUE(a && b) << error_of(a) << error_of(b);
  EXPECT_EQ((*a)["latest_version"], "0.2.0");
  EXPECT_EQ((*b)["latest_version"], "0.2.0");
  // Two requests for two calls: neither call reuses the other's answer.
  EXPECT_EQ(requests(), 2);
}

// Needs no fixture or server, since both calls are refused on their edition argument before a
// request would be made.
TEST(UpdateCommandTest, IsBoundAndReadsItsEditionArgument) {
  AppContext app;
  auto missing = testing::call_command(app, "check_update", Json::object());
  // A present value shows that the name leads to a command; the refusal itself is read from
  // error_text().
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->error_text(), "command check_update missing required key edition");
  auto unknown = testing::call_command(app, "check_update", {{"edition", "beta"}});
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->error_text(), "参数不合法：未知程序变体：beta");
}

}  // namespace
}  // namespace brenlo
