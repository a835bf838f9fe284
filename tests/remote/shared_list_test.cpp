// The shared-document listing commands against the service double: the query as it is posted,
// the strict reading of the page reply, and the tag list with its process-wide cache.
#include <gtest/gtest.h>

#include <limits>

#include "config/app_config.h"
#include "remote/shared_tags.h"
#include "support/call_command.h"
#include "support/remote_double.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::DoubleReply;
using testing::RemoteDouble;

// Contains the project that `SetUp` configures; the two have to change together.
constexpr char kQueryPath[] = "/api/v1/projects/proj/shared-files/query";

// Each call goes through the saved configuration: `configure` writes it, `call` runs a command by
// name, and `service_` gives the scripted reply and keeps the request. The tests then compare the
// answer or the recorded request, mostly as text, so member order is part of what they fix.
class SharedListCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    configure(service_.base_url(), "proj");
  }

  void configure(const std::string& base_url, std::optional<std::string> project) {
    AppConfig config;
    config.remote.base_url = base_url;
    config.remote.project_id = std::move(project);
    // Padded with spaces on purpose. The header checks expect "Bearer secret-token", so they also
    // prove that the token is trimmed.
    config.remote.token = "  secret-token ";
    config.remote.timeout_ms = 3000;
    ASSERT_TRUE(save_app_config(config).has_value());
  }

  // Without a payload the command receives an empty object, which is how a missing `query` is
  // tested.
  testing::Answer call(const std::string& name, Json payload = Json::object()) {
    return testing::call_bound_command(app_, name, std::move(payload));
  }

  // The text is parsed here, in the test, so it must be valid JSON; what the command refuses is
  // its shape and types.
  testing::Answer list_files(const std::string& query_json) {
    Json payload = Json::object();
    payload["query"] = Json::parse(query_json);
    return call("shared_list_files", std::move(payload));
  }

  // Answers `reply` to the page query and lists the first page.
  testing::Answer list_with_reply(const std::string& reply, int status = 200) {
    service_.reply("POST", kQueryPath, {status, reply});
    return list_files(R"({"page": 1, "pageSize": 10})");
  }

  testing::IsolatedHome home_;
  AppContext app_;
  RemoteDouble service_;
};

TEST_F(SharedListCommands, PageAndPageSizeAreBoundedInTheBody) {
  struct Case {
    const char* query;
    const char* body;
  };
  // Page 0 becomes 1 and page size 0 becomes 25, while sizes above 100 are cut to 100. The page
  // has no upper bound: the largest unsigned 64-bit value goes out unchanged. Optional members
  // given as null are left out of the body, and unknown ones such as `extra` are dropped.
  const Case cases[] = {
      {R"({"page": 0, "pageSize": 0})", R"({"page":1,"pageSize":25})"},
      {R"({"page": 1, "pageSize": 500})", R"({"page":1,"pageSize":100})"},
      {R"({"page": 2, "pageSize": 101})", R"({"page":2,"pageSize":100})"},
      {R"({"page": 7, "pageSize": 100})", R"({"page":7,"pageSize":100})"},
      {R"({"page": 3, "pageSize": 1, "draw": null, "filters": null, "sort": null, "extra": 1})",
       R"({"page":3,"pageSize":1})"},
      {R"({"pageSize": 18446744073709551615, "page": 18446744073709551615})",
       R"({"page":18446744073709551615,"pageSize":100})"},
  };
  // Scripted once and used for each row; an empty object is enough for the listing to succeed.
  service_.reply("POST", kQueryPath, {200, "{}"});
  for (const Case& c : cases) {
    const auto answer = list_files(c.query);
    ASSERT_TRUE(answer.ok) << c.query << ": " << answer.error_text();
    EXPECT_EQ(service_.last_request().body, c.body) << c.query;
  }
}

TEST_F(SharedListCommands, BodyKeepsItsMemberOrderAndOnlyTheGivenFilters) {
  service_.reply("POST", kQueryPath, {200, "{}"});
  // The members come in shuffled order, yet the body has to list draw, page, pageSize, filters and
  // sort in that order. `draw` is signed, so -4 is kept, and the null category disappears.
  ASSERT_TRUE(list_files(R"({"sort": {"order": "desc", "field": "savetime"},
      "filters": {"uploadUser": "u", "category": null, "tag": "t", "fileType": "pdf", "keyword": "k w"},
      "pageSize": 10, "page": 2, "draw": -4})").ok);
  const auto request = service_.last_request();
  EXPECT_EQ(request.body,
            R"({"draw":-4,"page":2,"pageSize":10,"filters":{"keyword":"k w","fileType":"pdf","tag":"t",)"
            R"("uploadUser":"u"},"sort":{"field":"savetime","order":"desc"}})");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");

  // A filters object holding nothing but nulls is still sent, as an empty object. Only when
  // `filters` itself is null or absent does the member vanish.
  ASSERT_TRUE(list_files(R"({"page": 1, "pageSize": 5,
      "filters": {"keyword": null, "fileType": null, "tag": null, "category": null, "uploadUser": null}})").ok);
  EXPECT_EQ(service_.last_request().body, R"({"page":1,"pageSize":5,"filters":{}})");
}

TEST_F(SharedListCommands, MalformedQueriesAreRefusedBeforeAnyRequest) {
  struct Case {
    const char* query;
    const char* problem;
  };
  // `page` and `pageSize` are required and unsigned, so an explicit null is an error here, unlike
  // for the optional members. `draw` is signed: 9223372036854775808 is one above its largest
  // value. A sort needs both of its members, and numbers written as strings are not converted.
  const Case cases[] = {
      {R"({"page": 1, "pageSize": 5, "sort": {"field": "savetime"}})", "missing field `order`"},
      {R"({"pageSize": 5})", "missing field `page`"},
      {R"({"page": 1, "pageSize": null})", "invalid type: null, expected u64"},
      {R"({"page": -1, "pageSize": 5})", "invalid value: integer `-1`, expected u64"},
      {R"({"page": 1.5, "pageSize": 5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"page": "1", "pageSize": 5})", "invalid type: string \"1\", expected u64"},
      {R"({"page": 1, "pageSize": 5, "draw": 0.5})", "invalid type: floating point `0.5`, expected i64"},
      {R"({"page": 1, "pageSize": 5, "draw": 9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"page": 1, "pageSize": 5, "filters": {"keyword": 5}})", "invalid type: integer `5`, expected a string"},
      {R"({"page": 1, "pageSize": 5, "filters": []})", "invalid type: sequence, expected struct SharedFileFilters"},
      {R"({"page": 1, "pageSize": 5, "sort": "savetime"})",
       "invalid type: string \"savetime\", expected struct SharedFileSort"},
      {R"("page 1")", "invalid type: string \"page 1\", expected struct SharedFileQuery"},
  };
  for (const Case& c : cases) {
    const auto answer = list_files(c.query);
    EXPECT_FALSE(answer.ok) << c.query;
    EXPECT_EQ(answer.error_text(), std::string("invalid args `query` for command `shared_list_files`: ") + c.problem);
  }
  // A payload without `query` gets its own message, without the "invalid args" prefix of the rows
  // above.
  EXPECT_EQ(call("shared_list_files").error_text(), "command shared_list_files missing required key query");
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(SharedListCommands, EmptyReplyAnswersTheDefaults) {
  // Blanks around the object are accepted. An entirely empty body is not; it appears among the
  // failing replies further down.
  const auto answer = list_with_reply(" {} \n");
  ASSERT_TRUE(answer.ok) << answer.error_text();
  // Counts fall back to 0 and the list to an empty one, whereas page, page size and error stay
  // null.
  EXPECT_EQ(answer.value.dump(),
            R"({"draw":0,"recordsTotal":0,"recordsFiltered":0,"page":null,"pageSize":null,"data":[],"error":null})");
}

TEST_F(SharedListCommands, NestingBeyondTheReadersLimitIsRefused) {
  // The object is the first level; "extra" may hold 126 more.
  const auto reply_nesting = [this](std::size_t levels) {
    // The brackets sit in a member the reader has no use for, which shows that skipped values
    // count towards the depth too. `data` comes after it, so a row in the answer proves that
    // reading went on correctly.
    return list_with_reply(R"({"extra": )" + std::string(levels, '[') + std::string(levels, ']') +
                           R"(, "data": [{"id": 5}]})");
  };
  // The outer object and 126 arrays make 127 levels, the deepest nesting accepted.
  const auto accepted = reply_nesting(126);
  ASSERT_TRUE(accepted.ok) << accepted.error_text();
  EXPECT_EQ(accepted.value["data"][0]["id"], 5);
  // The text before the brackets is 10 characters long, so the 127th bracket is at column 137.
  // Both depths report that column: the reader stops at the first level too many instead of
  // descending through all 200000.
  for (const std::size_t levels : {127u, 200000u}) {
    EXPECT_EQ(reply_nesting(levels).error_text(),
              "内部错误：共享文件列表解析失败：recursion limit exceeded at line 1 column 137");
  }
}

TEST_F(SharedListCommands, RowsMarkedDeletedAreLeftOut) {
  // The members arrive in reverse order along with an unknown one, so the expected text also
  // proves the fixed output order and that `other` is dropped. Only `is_deleted` equal to 1
  // removes a row; the row with 2 stays.
  const auto answer = list_with_reply(R"({"error": null, "data": [
      {"fileSize": 2048, "savetime2": "2026-01-02", "delete_time": 0, "is_deleted": 0, "savetime": 1767312000,
       "reserve1": "2 KB", "category": "c", "doc_tags": "x,y", "permission": 3, "description": "d",
       "upload_user": "u", "doc_guid": "g", "doc_filename": "a.pdf", "doc_name": "A", "id": 11, "other": [1]},
      {"id": 12, "is_deleted": 1},
      {"id": 13, "is_deleted": 2, "reserve1": null}],
      "pageSize": 10, "page": 1, "recordsFiltered": 3, "recordsTotal": 40, "draw": 9})");
  ASSERT_TRUE(answer.ok) << answer.error_text();
  // `recordsFiltered` remains 3 although two rows are left, because the counts are passed on and
  // not recomputed. Row 13 shows the defaults: empty strings and zeros, with its null `reserve1`
  // kept as null.
  EXPECT_EQ(answer.value.dump(),
            R"({"draw":9,"recordsTotal":40,"recordsFiltered":3,"page":1,"pageSize":10,"data":[)"
            R"({"id":11,"doc_name":"A","doc_filename":"a.pdf","doc_guid":"g","upload_user":"u","description":"d",)"
            R"("permission":3,"doc_tags":"x,y","category":"c","reserve1":"2 KB","savetime":1767312000,)"
            R"("is_deleted":0,"delete_time":0,"savetime2":"2026-01-02","fileSize":2048},)"
            R"({"id":13,"doc_name":"","doc_filename":"","doc_guid":"","upload_user":"","description":"",)"
            R"("permission":0,"doc_tags":"","category":"","reserve1":null,"savetime":0,"is_deleted":2,)"
            R"("delete_time":0,"savetime2":"","fileSize":0}],"error":null})");
}

// An error named inside a 200 reply does not fail the command; the caller finds it in the page's
// `error` member.
TEST_F(SharedListCommands, ServiceErrorTextIsAnsweredAsAPage) {
  const auto answer = list_with_reply(R"({"error": "索引不可用", "data": []})");
  ASSERT_TRUE(answer.ok) << answer.error_text();
  EXPECT_EQ(answer.value["error"], "索引不可用");
  EXPECT_TRUE(answer.value["data"].empty());
}

TEST_F(SharedListCommands, IllTypedRepliesFailWithThePositionOfTheProblem) {
  struct Case {
    const char* reply;
    const char* problem;
  };
  // For a wrong type the column is where the offending value ends: in the first row "12" fills
  // columns 16 to 19. Of two `id` members the bad second one is reported, at its own position. A
  // name written with an escape is still recognised as `data`, and quotes or brackets inside a
  // skipped string do not shift the place. Syntax errors point at the unexpected text, such as the
  // second object at column 4.
  const Case cases[] = {
      {R"({"data":[{"id":"12"}]})", "invalid type: string \"12\", expected i64 at line 1 column 19"},
      {"{\n  \"data\": [\n    {\"fileSize\": 1.5}\n  ]\n}",
       "invalid type: floating point `1.5`, expected i64 at line 3 column 20"},
      {R"({"data":[{"id":1},{"doc_name":null}]})", "invalid type: null, expected a string at line 1 column 34"},
      {R"({"data":[{"id":1},{"id":2,"id":9223372036854775808}]})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 50"},
      {R"({"d\u0061ta":[{"id":"x"}]})", "invalid type: string \"x\", expected i64 at line 1 column 23"},
      {R"({"description":"a \"}] b","data":[{"id":true}]})",
       "invalid type: boolean `true`, expected i64 at line 1 column 44"},
      {R"({"data":null})", "invalid type: null, expected a sequence at line 1 column 12"},
      {R"({"data":[3]})", "invalid type: integer `3`, expected struct SharedDocItem at line 1 column 10"},
      {R"({"page":{"n":1}})", "invalid type: map, expected i64 at line 1 column 15"},
      {R"({"error":false})", "invalid type: boolean `false`, expected a string at line 1 column 14"},
      {"[]", "invalid type: sequence, expected struct SharedFilePage at line 1 column 2"},
      {"{} {}", "syntax error while parsing value - unexpected '{'; expected end of input at line 1 column 4"},
      {"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 "
           "column 1"},
  };
  for (const Case& c : cases) {
    const auto answer = list_with_reply(c.reply);
    EXPECT_FALSE(answer.ok) << c.reply;
    EXPECT_EQ(answer.error_text(), std::string("内部错误：共享文件列表解析失败：") + c.problem);
  }
}

TEST_F(SharedListCommands, ErrorStatusesUseTheSharedFilesLabel) {
  struct Case {
    int status;
    const char* body;
    const char* error;
  };
  // A 401 repeats the service's `detail`, a 404 names the resource label instead, and a 500 shows
  // the status with the raw body.
  const Case cases[] = {
      {401, R"({"detail": "令牌已过期"})", "内部错误：远程鉴权失败：令牌已过期"},
      {404, R"({"detail": "no route"})", "内部错误：远程资源不存在：shared-files"},
      {500, "oops", "内部错误：远程请求失败（500）：oops"},
  };
  for (const Case& c : cases) {
    const auto answer = list_with_reply(c.body, c.status);
    EXPECT_FALSE(answer.ok) << c.status;
    EXPECT_EQ(answer.error_text(), c.error);
  }
}

TEST_F(SharedListCommands, MissingProjectIsRefusedWithoutRequest) {
  // A project of spaces counts as unset, and both commands check this before they contact the
  // service.
  configure(service_.base_url(), "   ");
  EXPECT_EQ(list_files(R"({"page": 1, "pageSize": 5})").error_text(), "参数不合法：未配置远程项目 ID");
  EXPECT_EQ(call("shared_list_tags").error_text(), "参数不合法：未配置远程项目 ID");
  EXPECT_TRUE(service_.requests().empty());
}

// ---- Tags ----

// The tag cache lives as long as the process, so each test names projects of its own.
class SharedListTags : public SharedListCommands {
 protected:
  // Uses the bare project name, while `tags_of` saves it with spaces around it. A reply scripted
  // here is found only if the command trims the name.
  static std::string tags_path(const std::string& project) {
    return "/api/v1/projects/" + project + "/shared-files/tags";
  }

  // "name:weight" of each answered tag, in order; the error text on failure.
  std::vector<std::string> tags_of(const std::string& base_url, const std::string& project) {
    configure(base_url, "  " + project + " ");
    const auto answer = call("shared_list_tags");
    // The error text becomes a list of one, so callers compare success and failure in the same
    // way.
    if (!answer.ok) return {answer.error_text()};
    std::vector<std::string> tags;
    for (const Json& tag : answer.value) {
      tags.push_back(tag["name"].get<std::string>() + ":" + std::to_string(tag["weight"].get<std::int64_t>()));
    }
    return tags;
  }

  std::size_t tag_requests() const {
    std::size_t count = 0;
    // Each matching path adds one. Requests that ended in an error count too, whatever their
    // project.
    for (const auto& request : service_.requests()) count += request.path.ends_with("/shared-files/tags");
    return count;
  }
};

TEST_F(SharedListTags, TagObjectIsTakenFromTheFirstKnownMember) {
  struct Case {
    const char* body;
    std::vector<std::string> tags;
  };
  // Without a known member the whole object is read as the tags. Tags are sorted by falling weight
  // and, where weights are equal, by the bytes of the name: the empty name first, "B" before "a",
  // "é" last. A repeated name keeps its last weight, so "b" gets 7. Once a known member is present
  // it decides: a null `tagData` gives no tags even though `data` has some, and arrays or strings
  // give none.
  const Case cases[] = {
      {R"({"tagData": {"a": 1, "b": 5, "c": 5}})", {"b:5", "c:5", "a:1"}},
      {R"({"tag_data": {"x": 2}, "data": {"y": 3}})", {"x:2"}},
      {R"({"data": {"y": 3}, "other": {"z": 1}})", {"y:3"}},
      {R"({"pdf": 12, "": 12, "B": 12, "é": 12, "a": 12, "b": 30})", {"b:30", ":12", "B:12", "a:12", "pdf:12", "é:12"}},
      {R"({"b": 1, "a": 5, "b": 7})", {"b:7", "a:5"}},
      {R"({"tagData": null, "data": {"y": 3}})", {}},
      {R"({"data": [{"name": "a", "weight": 3}]})", {}},
      {R"([{"a": 1}])", {}},
      {R"("a")", {}},
  };
  int index = 0;
  for (const Case& c : cases) {
    // A new project for each row; under a shared name the cache would answer later rows with the
    // first row's tags.
    const std::string project = "shapes-" + std::to_string(index++);
    service_.reply("GET", tags_path(project), {200, c.body});
    EXPECT_EQ(tags_of(service_.base_url(), project), c.tags) << c.body;
    const auto request = service_.last_request();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, tags_path(project));
    EXPECT_TRUE(request.raw_query.empty());
    EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");
  }
}

TEST_F(SharedListTags, WeightsAreClampedTruncatedOrOne) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* value;
    std::int64_t weight;
  };
  // Fractions are cut towards zero, so -2.9 becomes -2. Numbers beyond the signed 64-bit range
  // stop at its nearest end, including 18446744073709551616, which exceeds even the unsigned
  // range. Whatever is not a number weighs 1, and that includes the string "7".
  const Case cases[] = {
      {"-5", -5},
      {"2.9", 2},
      {"-2.9", -2},
      {"1.5e3", 1500},
      {"1e30", kMax},
      {"-1e30", kMin},
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},
      {"18446744073709551616", kMax},
      {"-9223372036854775808", kMin},
      {"-9223372036854775809", kMin},
      {R"("7")", 1},
      {"true", 1},
      {"null", 1},
      {"[2]", 1},
      {R"({"w": 2})", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(shared_tag_weight(Json::parse(c.value)), c.weight) << c.value;
}

TEST_F(SharedListTags, CacheAnswersTheSameServiceAndProjectWithoutARequest) {
  const std::string project = "cached";
  service_.reply("GET", tags_path(project), {200, R"({"a": 1})"});
  EXPECT_EQ(tags_of(service_.base_url(), project), std::vector<std::string>{"a:1"});
  // The service now has a different answer, so getting the old tags again proves that the cache
  // replied.
  service_.reply("GET", tags_path(project), {200, R"({"a": 1, "b": 2})"});
  EXPECT_EQ(tags_of(service_.base_url(), project), std::vector<std::string>{"a:1"});
  EXPECT_EQ(tag_requests(), 1u);

  // The same endpoint under another spelling of the base URL is another entry, which replaces
  // the only one the cache holds.
  EXPECT_EQ(tags_of(service_.base_url() + "/", project), (std::vector<std::string>{"b:2", "a:1"}));
  EXPECT_EQ(tag_requests(), 2u);
  // Returning to the first spelling needs a third request, since the entry with the slash has
  // pushed it out. The new reply tells a real fetch from a remembered one.
  service_.reply("GET", tags_path(project), {200, R"({"c": 3})"});
  EXPECT_EQ(tags_of(service_.base_url(), project), std::vector<std::string>{"c:3"});
  EXPECT_EQ(tag_requests(), 3u);
}

TEST_F(SharedListTags, FailedCallsLeaveTheCachedEntry) {
  // The entry that has to survive the failures below; each of them uses another project, so none
  // can be answered from it.
  service_.reply("GET", tags_path("kept"), {200, R"({"tagData": {"a": 4}})"});
  EXPECT_EQ(tags_of(service_.base_url(), "kept"), std::vector<std::string>{"a:4"});

  service_.reply("GET", tags_path("broken"), {200, "<html>"});
  EXPECT_EQ(tags_of(service_.base_url(), "broken"),
            std::vector<std::string>{"内部错误：标签数据解析失败：syntax error while parsing value - invalid literal; "
                                     "last read: '<' at line 1 column 1"});
  // Text after a complete value is refused, not ignored; the stray number is at column 4.
  service_.reply("GET", tags_path("trailing"), {200, "{} 1"});
  EXPECT_EQ(tags_of(service_.base_url(), "trailing"),
            std::vector<std::string>{"内部错误：标签数据解析失败：syntax error while parsing value - unexpected number "
                                     "literal; expected end of input at line 1 column 4"});
  service_.reply("GET", tags_path("denied"), {403, R"({"message": "no access"})"});
  EXPECT_EQ(tags_of(service_.base_url(), "denied"), std::vector<std::string>{"内部错误：远程鉴权失败：no access"});
  // No reply is scripted for this project, and the command reports it as a missing resource under
  // the tags label.
  EXPECT_EQ(tags_of(service_.base_url(), "missing"), std::vector<std::string>{"内部错误：远程资源不存在：shared-tags"});
  // No object surrounds the brackets here, so the 128th one, at column 128, is the first beyond
  // the limit of 127 levels.
  service_.reply("GET", tags_path("deep"), {200, std::string(100000, '[') + std::string(100000, ']')});
  EXPECT_EQ(tags_of(service_.base_url(), "deep"),
            std::vector<std::string>{"内部错误：标签数据解析失败：recursion limit exceeded at line 1 column 128"});
  // One request for the entry that was kept and one for each of the five failures.
  EXPECT_EQ(tag_requests(), 6u);

  // Had any failure dropped the entry, this reply would be fetched and "b:1" answered. The old
  // tags and the unchanged count prove that it is still there.
  service_.reply("GET", tags_path("kept"), {200, R"({"b": 1})"});
  EXPECT_EQ(tags_of(service_.base_url(), "kept"), std::vector<std::string>{"a:4"});
  EXPECT_EQ(tag_requests(), 6u);
}

TEST_F(SharedListTags, EmptyListIsCachedToo) {
  // An array in `data` yields no tags, which is a valid result and not a failure.
  service_.reply("GET", tags_path("empty"), {200, R"({"data": []})"});
  EXPECT_TRUE(tags_of(service_.base_url(), "empty").empty());
  service_.reply("GET", tags_path("empty"), {200, R"({"a": 1})"});
  // If an empty list were taken for "nothing cached", this call would fetch the new reply and
  // answer "a:1".
  EXPECT_TRUE(tags_of(service_.base_url(), "empty").empty());
  EXPECT_EQ(tag_requests(), 1u);
}

}  // namespace
}  // namespace brenlo
