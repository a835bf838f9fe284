// Searching a remote project against the service double: the target's helpers, text fetching and
// its cache, the local index copy (reconciliation, rebuild, incremental updates) and run_search in
// online mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "config/app_config.h"
#include "lib/timestamp.h"
#include "platform/atomic_file.h"
#include "search/backend/remote_target.h"
#include "search/shard/index_registry.h"
#include "search/shard/remote_index.h"
#include "support/peak_memory.h"
#include "support/search_calls.h"
#include "support/remote_double.h"
#include "support/temp_dir.h"

namespace brenlo::search {
namespace {

using brenlo::testing::DoubleReply;
using brenlo::testing::RemoteDouble;

// set_control answers the paths that begin with the one it is given, so it gets this longer path.
// The listing's path is its beginning and is programmed with reply() instead.
constexpr char kContentPath[] = "/api/v1/projects/proj/files/content";
constexpr char kListingPath[] = "/api/v1/projects/proj/files";

// What the windows were told about foreground rebuilds, in order. The notifier is set once per
// process, so every test shares this record and clears it first.
std::mutex rebuild_events_mutex;
// True marks the start of a rebuild and false its end, so one complete rebuild leaves {true,
// false}.
std::vector<bool> rebuild_events;

void record_rebuild_events() {
  // A static local is initialised once, so later calls skip the registration and just clear the
  // record.
  static const bool installed = [] {
    set_index_rebuild_notifier([](bool rebuilding) {
      std::lock_guard lock(rebuild_events_mutex);
      rebuild_events.push_back(rebuilding);
    });
    return true;
  }();
  (void)installed;
  std::lock_guard lock(rebuild_events_mutex);
  rebuild_events.clear();
}

// Hands the events over and leaves the record empty, so each check sees what was reported since
// the one before.
std::vector<bool> take_rebuild_events() {
  std::lock_guard lock(rebuild_events_mutex);
  return std::exchange(rebuild_events, {});
}

struct RemoteFile {
  std::string text;
  // put_file gives each file this same time, so a changed text is told from the old one by its
  // size alone. A test that replaces a text must change its length.
  std::string modified_at = "2024-05-01T10:00:00Z";
  // The default reply has to carry status 200, as that is what lets the text be served.
  DoubleReply error;  // answered instead of the text when its status is not 200
};

// A project on the double: its listing is made from `files`, and each content request is
// answered from them by its "path" query and counted.
class RemoteProject : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler runs on the double's side while a search is going on, so it takes the lock that
    // the test's own helpers use for the files and the counts.
    service_.set_control(kContentPath, [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(files_mutex_);
      const std::string path = request.get_param_value("path");
      // Counted before the lookup, so a request for an unknown path or one answered with an error
      // counts as a fetch as well.
      ++fetches_[path];
      const auto found = files_.find(path);
      if (found == files_.end()) {
        response.status = 404;
        response.set_content(R"({"detail":"no such file"})", "application/json");
      } else if (found->second.error.status != 200) {
        response.status = found->second.error.status;
        response.set_content(found->second.error.body, found->second.error.content_type);
      } else {
        // The text is wrapped in a JSON object here, while serve_generated_notes sends it as plain
        // text; fetching has to accept both.
        response.set_content(Json{{"content", found->second.text}}.dump(), "application/json");
      }
    });
    configure(service_.base_url());
    record_rebuild_events();
  }

  // Saves the settings where the code under test loads them. A test may call it again to change
  // the service or, with nullopt, to leave out the project.
  void configure(const std::string& base_url, std::optional<std::string> project = "proj") {
    AppConfig config;
    config.mode = DataSourceMode::Online;
    config.remote.base_url = base_url;
    config.remote.project_id = std::move(project);
    config.remote.timeout_ms = 3000;
    ASSERT_TRUE(save_app_config(config).has_value());
  }

  // The inner block ends before publish_listing is called because that function takes the same
  // mutex. A std::mutex cannot be locked twice by one thread, so holding it here would block for
  // good.
  void put_file(const std::string& path, std::string text, DoubleReply error = {}) {
    {
      std::lock_guard lock(files_mutex_);
      files_[path] = RemoteFile{std::move(text), "2024-05-01T10:00:00Z", std::move(error)};
    }
    publish_listing();
  }

  // Takes the file out of the listing and the contents but keeps its count in fetches_, so totals
  // can be compared across a removal.
  void remove_file(const std::string& path) {
    {
      std::lock_guard lock(files_mutex_);
      files_.erase(path);
    }
    publish_listing();
  }

  // Replaces the whole listing with one made from the current files. The size is that of the text,
  // so a file put with an error and an empty text is listed with size 0.
  void publish_listing() {
    Json items = Json::array();
    std::lock_guard lock(files_mutex_);
    for (const auto& [path, file] : files_) {
      items.push_back({{"path", path}, {"size", file.text.size()}, {"modified_at", file.modified_at}});
    }
    service_.reply("GET", kListingPath, {200, Json{{"files", items}}.dump()});
  }

  // Content requests made so far, over all paths.
  int fetch_count() {
    std::lock_guard lock(files_mutex_);
    int total = 0;
    for (const auto& [path, count] : fetches_) total += count;
    return total;
  }

  // Use this one where an error is expected and its text is checked; search_ok is for searches
  // that have to succeed and returns their result.
  brenlo::testing::Answer search(Json query) { return brenlo::testing::run_search(app_, std::move(query)); }
  Json search_ok(Json query) { return brenlo::testing::run_search_ok(app_, std::move(query)); }

  // The relative paths of the hits, sorted (hits of equal rank come in no fixed order).
  static std::vector<std::string> hit_paths(const Json& result) {
    std::vector<std::string> paths = brenlo::testing::hit_paths(result);
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  // The configured project's index copy for the notes.
  std::string index_root() {
    // The root follows from the saved settings, so this must be called after configure and with a
    // project ID set.
    auto target = resolve_remote_search_target();
    EXPECT_TRUE(target.has_value());
    return online_index_dir(**target)->root;
  }

  // Serves `count` listed notes n<i>.md, each `text_for(i)`, after `delay`; counts the requests.
  // The texts are made per request, so that the test holds none of them.
  void serve_generated_notes(std::size_t count, std::function<std::string(std::size_t)> text_for,
                             std::uint64_t listed_size, std::chrono::milliseconds delay = {}) {
    // Takes the place of the handler from SetUp, so files_ and fetches_ play no part in these
    // tests. The function and the delay are captured by copy, because requests come after this
    // call has returned.
    service_.set_control(kContentPath, [this, text_for, delay](const httplib::Request& request,
                                                               httplib::Response& response) {
      ++generated_fetches_;
      if (delay.count() > 0) std::this_thread::sleep_for(delay);
      const std::string path = request.get_param_value("path");
      // Drops the leading n and the ending .md, four characters together: "n12.md" has six, so two
      // are taken from position 1, giving 12.
      response.set_content(text_for(std::stoull(path.substr(1, path.size() - 4))), "text/plain");
    });
    std::string listing = R"({"files":[)";
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) listing += ',';
      // Written as text and without a modified_at, which keeps a listing of 100000 notes cheap to
      // make.
      listing += R"({"path":"n)" + std::to_string(i) + R"(.md","size":)" + std::to_string(listed_size) + "}";
    }
    service_.reply("GET", kListingPath, {200, listing + "]}"});
  }

  brenlo::testing::IsolatedHome home_;
  AppContext app_;
  RemoteDouble service_;
  // Atomic because requests may be answered on several threads at once, and this handler takes no
  // lock.
  std::atomic<int> generated_fetches_{0};
  std::mutex files_mutex_;
  std::map<std::string, RemoteFile> files_;
  std::map<std::string, int> fetches_;
};

TEST(RemoteSearchTarget, FolderSegmentsKeepWordsAndTellCutOrCleanedTextsApart) {
  EXPECT_EQ(sanitize_path_segment(""), "unnamed-84222325");
  // Letters of other scripts and dashes stay. Blanks around the text are dropped, including the
  // wide one, and a blank inside becomes an underscore. Each other sign gives one underscore, as
  // does a byte that is not UTF-8. Sixty characters are cut to 48.
  const struct {
    std::string text;
    std::string cleaned;
  } cases[] = {
      {"   ", "unnamed"},           {"My Notes", "My_Notes"}, {"项目-一", "项目-一"},
      {"%/..", "____"},            {" 笔记\u3000", "笔记"},     {"a\xff" "b", "a_b"},
      {std::string(60, 'x'), std::string(48, 'x')},
  };
  for (const auto& c : cases) {
    const std::string segment = sanitize_path_segment(c.text);
    // The suffix takes nine characters, dash included. A shorter segment would make the
    // subtraction below wrap around, so the length is asserted first.
    ASSERT_GT(segment.size(), 9u) << c.text;
    EXPECT_EQ(segment.substr(0, segment.size() - 9), c.cleaned) << c.text;
    EXPECT_EQ(segment[segment.size() - 9], '-');
  }
  // The blank is cleaned away, so both segments begin with "name-" and just the suffix differs.
  // Below, "a/b" and "a?b" both become "a_b", and the two long texts differ first at the 49th
  // character, which is cut off.
  EXPECT_NE(sanitize_path_segment("name"), sanitize_path_segment(" name"));
  EXPECT_NE(sanitize_path_segment("a/b"), sanitize_path_segment("a?b"));
  EXPECT_NE(sanitize_path_segment(std::string(48, 'x') + "1"), sanitize_path_segment(std::string(48, 'x') + "2"));
}

TEST(RemoteSearchTarget, ListingTimesReadSecondsMillisNanosAndDates) {
  const std::uint64_t stamp = 1700000000ull * 1000000000ull;
  // Day 19675 after the start of 1970 is 2023-11-14. Its midnight is 1699920000 seconds, 80000
  // before the stamp above, which is 22:13:20.
  const std::uint64_t midnight = 19675ull * 86400 * 1000000000ull;
  // Plain numbers are read as seconds, milliseconds or nanoseconds by their size. In a date with a
  // time, the fraction and the zone offset are ignored, so +08:00 gives the same stamp as Z. A
  // time without seconds or with unreadable digits falls back to midnight. Month 13, a year before
  // 1970 and a number beyond 64 bits give nothing.
  const struct {
    const char* text;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"1700000000", stamp},
      {"1700000000000", stamp},
      {"1700000000000000000", stamp},
      {"2023-11-14T22:13:20Z", stamp},
      {" 2023-11-14 22:13:20.123+08:00 ", stamp},
      {"2023-11-14", midnight},
      {"2023-11-14 22:13", midnight},
      {"2023-11-14T22:xx:20", midnight},
      {"14.11.2023", std::nullopt},
      {"2023-13-01", std::nullopt},
      {"1969-12-31", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_listing_time(c.text), c.expected) << c.text;
}

TEST_F(RemoteProject, FetchesClassifyFailuresAndServeRepeatsFromTheCache) {
  put_file("ok.md", "hello");
  // The length is passed because a plain literal would end at its NUL character and leave just
  // "a".
  put_file("nul.md", std::string("a\0b", 3));
  put_file("gone.md", "", {404, R"({"detail":"no such file"})"});
  put_file("slow.md", "", {408, "{}"});
  put_file("busy.md", "", {429, "{}"});
  put_file("broken.md", "", {500, std::string(200, 'e'), "text/plain"});
  // The text cache is part of the target, so the calls below share it and the fetch counts show
  // when it answered.
  RemoteSearchTarget target;
  target.project_id = "proj";
  // A 404 or a text with a NUL is permanent; 408, 429 and 500 are transient and may succeed later.
  // The message uses the reply's detail member when there is one and the body otherwise, cut to
  // 160 characters: of the 200 sent, 160 are kept.
  const struct {
    const char* path;
    CappedRead::Kind kind;
    std::string message;
  } cases[] = {
      {"ok.md", CappedRead::Kind::Text, ""},
      {"nul.md", CappedRead::Kind::Permanent, "响应不是可检索的文本（含 NUL 字节）"},
      {"gone.md", CappedRead::Kind::Permanent, "远程请求失败（404）：no such file"},
      {"slow.md", CappedRead::Kind::Transient, "远程请求失败（408）：{}"},
      {"busy.md", CappedRead::Kind::Transient, "远程请求失败（429）：{}"},
      {"broken.md", CappedRead::Kind::Transient, "远程请求失败（500）：" + std::string(160, 'e')},
  };
  for (const auto& c : cases) {
    const FetchOutcome outcome = fetch_remote_text_blocking(target, c.path, 100);
    EXPECT_EQ(outcome.kind, c.kind) << c.path;
    EXPECT_EQ(outcome.message, c.message) << c.path;
  }
  EXPECT_EQ(fetch_remote_text_blocking(target, "ok.md", 5).text, "hello");  // exactly the cap, cached
  // The limit applies to a cached text as well: five bytes do not fit into four.
  EXPECT_EQ(fetch_remote_text_blocking(target, "ok.md", 4).kind, CappedRead::Kind::TooLarge);
  // The three reads, with limits of 100, 5 and 4 bytes, took a single request.
  EXPECT_EQ(fetches_["ok.md"], 1);

  put_file("big.md", "0123456789");
  EXPECT_EQ(fetch_remote_text_blocking(target, "big.md", 9).kind, CappedRead::Kind::TooLarge);
  EXPECT_EQ(try_fetch_remote_text(target, "big.md", 10), "0123456789");  // the too-large text was not kept
  EXPECT_EQ(fetches_["big.md"], 2);
}

TEST_F(RemoteProject, TheTextCacheKeepsAtMost128Texts) {
  RemoteSearchTarget target;
  target.project_id = "proj";
  for (int i = 0; i < 130; ++i) put_file(std::to_string(i) + ".md", "text " + std::to_string(i));
  // 130 texts are fetched in order and 128 are kept, so 0.md and 1.md have to go.
  for (int i = 0; i < 130; ++i) ASSERT_TRUE(try_fetch_remote_text(target, std::to_string(i) + ".md", 100));
  EXPECT_EQ(target.text_cache.texts.size(), kMaxCachedTexts);
  EXPECT_FALSE(target.text_cache.texts.contains("0.md"));  // least recently used went first
  EXPECT_TRUE(target.text_cache.texts.contains("129.md"));
}

TEST_F(RemoteProject, ListingsWithin1500MsMakeOneRequest) {
  put_file("a.md", "alpha");
  auto target = resolve_remote_search_target();
  ASSERT_TRUE(target.has_value());
  // The two calls follow one another directly, well within the time a listing is reused, so the
  // second one is answered without the service.
  ASSERT_TRUE(list_remote_files_blocking(**target, SearchScope::Markdown).has_value());
  ASSERT_TRUE(list_remote_files_blocking(**target, SearchScope::Markdown).has_value());
  EXPECT_EQ(service_.requests().size(), 1u);
  // Looks into the listing just read: "alpha" has five bytes, and a path that is not listed has no
  // stamp.
  EXPECT_EQ(lookup_listing_stamp(**target, "a.md")->size, 5u);
  EXPECT_FALSE(lookup_listing_stamp(**target, "b.md").has_value());
}

TEST_F(RemoteProject, ReconcilingFollowsThe95PercentRule) {
  const std::string root = index_root();
  const ShardStore store = open_shard_store(root, SearchScope::Markdown);
  std::vector<IndexFileRecord> listing;
  for (int i = 0; i < 100; ++i) listing.push_back({"f.md", std::to_string(i), std::to_string(i)});
  // The share of held to listed files decides: 94 of 100 is below the limit and rebuilds, 95 of
  // 100 is just enough to update. More held than listed means extra files to trim, even when
  // nothing is listed. Zero of zero is in sync.
  const struct {
    std::uint64_t held;
    std::size_t listed;
    ReconcileOutcome outcome;
  } cases[] = {
      {94, 100, ReconcileOutcome::FullRebuild}, {95, 100, ReconcileOutcome::Incremental},
      {100, 100, ReconcileOutcome::InSync},     {101, 100, ReconcileOutcome::TrimmedExtra},
      {0, 0, ReconcileOutcome::InSync},         {3, 0, ReconcileOutcome::TrimmedExtra},
  };
  for (const auto& c : cases) {
    // Sets the held count in the meta file directly, so no files have to be indexed to reach each
    // case.
    record_remote_index_count(root, SearchScope::Markdown, c.held);
    const std::vector<IndexFileRecord> listed(listing.begin(), listing.begin() + c.listed);
    EXPECT_EQ(reconcile_remote_index(store, listed), c.outcome) << c.held << "/" << c.listed;
    EXPECT_EQ(read_remote_meta(root, SearchScope::Markdown)->remote_count, c.listed);
  }

  // Without a meta file nothing counts as held, so 100 listed files mean a full rebuild, and a new
  // meta file is written with a file count of 0.
  std::filesystem::remove(remote_meta_path(root, SearchScope::Markdown));
  EXPECT_EQ(reconcile_remote_index(store, listing), ReconcileOutcome::FullRebuild);
  const RemoteIndexMeta meta = *read_remote_meta(root, SearchScope::Markdown);
  EXPECT_EQ(meta.file_count, 0u);
  EXPECT_EQ(meta.remote_count, 100u);
  // A meta file written from nothing has both times equal; the two may part once a copy is
  // validated without being made again.
  EXPECT_EQ(meta.generated_at, meta.validated_at);
  EXPECT_EQ(meta.scope, "markdown");
  EXPECT_EQ(meta.root, root);
}

TEST_F(RemoteProject, MetaFilesWithARepeatedOrMissingKeyAreNotRead) {
  const std::string root = index_root();
  record_remote_index_count(root, SearchScope::Mindmap, 7);
  const std::filesystem::path path = remote_meta_path(root, SearchScope::Mindmap);
  std::string text;
  ASSERT_FALSE(read_file(path, text));
  EXPECT_EQ(text.find(' '), std::string::npos);
  // The keys come in a fixed order and without blanks. The project is empty because just a count
  // was recorded here.
  EXPECT_TRUE(text.starts_with(R"({"version":1,"project":"","scope":"mindmap","root":)")) << text;
  EXPECT_EQ(read_remote_meta(root, SearchScope::Mindmap)->file_count, 7u);
  // Cutting the closing brace and adding a second version makes a text that many JSON parsers
  // would accept. It is refused, as are one with keys missing and one that is not JSON.
  for (const std::string& damaged : {text.substr(0, text.size() - 1) + R"(,"version":1})",
                                     std::string(R"({"version":1,"file_count":7})"), std::string("not json")}) {
    ASSERT_FALSE(write_file_atomically(path, damaged));
    EXPECT_FALSE(read_remote_meta(root, SearchScope::Mindmap).has_value()) << damaged;
  }
}

TEST_F(RemoteProject, AFirstSearchRebuildsTheCopyInTheForegroundAndTheNextAnswersFromIt) {
  put_file("notes/a.md", "# Plan\nthe needle here\n");
  put_file("notes/b.md", "nothing\n");
  put_file("c.md", "another Needle\n");

  const Json first = search_ok({{"keyword", "needle"}});
  EXPECT_EQ(hit_paths(first), (std::vector<std::string>{"c.md", "notes/a.md"}));
  for (const Json& hit : first["hits"]) {
    if (hit["relativePath"] != "notes/a.md") continue;
    EXPECT_EQ(hit["name"], "a.md");
    EXPECT_EQ(hit["matches"][0]["line"], 2);
    EXPECT_EQ(hit["matches"][0]["heading"], Json::array({"Plan"}));
  }
  EXPECT_EQ(take_rebuild_events(), (std::vector<bool>{true, false}));
  EXPECT_EQ(fetch_count(), 3);
  EXPECT_EQ(read_remote_meta(index_root(), SearchScope::Markdown)->file_count, 3u);

  // Another keyword than before, so the answer has to come from the stored texts and cannot be a
  // repeated result.
  const Json second = search_ok({{"keyword", "another"}});
  EXPECT_EQ(hit_paths(second), (std::vector<std::string>{"c.md"}));
  EXPECT_TRUE(take_rebuild_events().empty());
  EXPECT_EQ(fetch_count(), 3);  // answered from the local copy
}

TEST_F(RemoteProject, ChangedFilesAreFetchedAgainAndRemovedOnesForgotten) {
  for (int i = 0; i < 20; ++i) put_file("n" + std::to_string(i) + ".md", "plain text\n");
  search_ok({{"keyword", "word"}});
  ASSERT_EQ(fetch_count(), 20);

  // The text grows from 11 to 18 bytes, which is what marks it as changed, since the listed time
  // stays the same.
  put_file("n3.md", "now with the word\n");  // another size: stale
  remove_file("n4.md");
  // The copy holds 20 files and 19 are listed, so the extra one is trimmed and just n3.md is
  // fetched, which makes 21 requests.
  EXPECT_EQ(hit_paths(search_ok({{"keyword", "word"}})), (std::vector<std::string>{"n3.md"}));
  EXPECT_EQ(fetches_["n3.md"], 2);
  EXPECT_EQ(fetch_count(), 21);
  EXPECT_EQ(take_rebuild_events(), (std::vector<bool>{true, false}));  // only the first search rebuilt
  EXPECT_EQ(read_remote_meta(index_root(), SearchScope::Markdown)->file_count, 19u);

  // One new file in twenty (95.2 %) is fetched on its own; two more (20 of 22) rebuild the copy.
  put_file("n4.md", "word again\n");
  EXPECT_EQ(hit_paths(search_ok({{"keyword", "word"}})), (std::vector<std::string>{"n3.md", "n4.md"}));
  EXPECT_TRUE(take_rebuild_events().empty());
  EXPECT_EQ(fetch_count(), 22);
  // With these two the copy holds 20 of 22 files, about 91 %, which is below the limit.
  put_file("n20.md", "x\n");
  put_file("n21.md", "x\n");
  search_ok({{"keyword", "word"}});
  EXPECT_EQ(take_rebuild_events(), (std::vector<bool>{true, false}));
  // A rebuild fetches the 22 listed files again and not just the two new ones.
  EXPECT_EQ(fetch_count(), 22 + 22);
}

TEST_F(RemoteProject, ManyStaleFilesAreLeftToTheMaintenanceAndSearchedDirectly) {
  for (int i = 0; i < 40; ++i) put_file("n" + std::to_string(i) + ".md", "plain\n");
  search_ok({{"keyword", "word"}});
  // The number of listed files stays 40, so the counts alone look in sync. The stale files are
  // found by their size, seven bytes in place of six.
  for (int i = 0; i < 31; ++i) put_file("n" + std::to_string(i) + ".md", "a word\n");
  const int before = fetch_count();

  // The 31 changed files are more than a search updates by itself, yet their new texts are found
  // because they are read directly.
  EXPECT_EQ(search_ok({{"keyword", "word"}})["hits"].size(), 31u);
  EXPECT_EQ(fetch_count(), before + 31);  // read for this search only: the copy is left as it was
  EXPECT_EQ(search_ok({{"keyword", "word"}})["hits"].size(), 31u);
  // The second search reads the same 31 again, which shows that the first one stored nothing in
  // the copy.
  EXPECT_EQ(fetch_count(), before + 62);
  EXPECT_EQ(take_rebuild_events(), (std::vector<bool>{true, false}));  // the first search's rebuild only
}

TEST_F(RemoteProject, UnfetchableFilesCountAsSkippedAndSmallLimitsScanDirectly) {
  put_file("a.md", "needle\n");
  put_file("gone.md", "", {404, "{}"});
  const Json indexed = search_ok({{"keyword", "needle"}});
  EXPECT_EQ(hit_paths(indexed), (std::vector<std::string>{"a.md"}));
  // The 404 is remembered in the copy as a skip, so the file is reported and not silently missing
  // from the result.
  EXPECT_EQ(indexed["skipped"], 1);  // a permanent skip of the copy

  const int before = fetch_count();
  // With this smaller limit the search bypasses the copy and fetches both listed files, the
  // failing one included.
  const Json scanned = search_ok({{"keyword", "needle"}, {"maxFileBytes", 1000}});
  EXPECT_EQ(hit_paths(scanned), (std::vector<std::string>{"a.md"}));
  EXPECT_EQ(scanned["skipped"], 1);
  EXPECT_EQ(fetch_count(), before + 2);  // every listed file, fetched for this request

  // A search by name needs no texts, so a file whose content cannot be fetched is still found and
  // no request is made.
  const Json names = search_ok({{"keyword", "gone"}, {"field", "file"}});
  EXPECT_EQ(hit_paths(names), (std::vector<std::string>{"gone.md"}));
  EXPECT_EQ(fetch_count(), before + 2);
}

TEST_F(RemoteProject, SettingsAndListingErrorsEndTheSearch) {
  configure(service_.base_url(), std::nullopt);
  // The missing ID is reported as a bad parameter, before a listing is asked for.
  EXPECT_EQ(search({{"keyword", "x"}}).error_text(), "参数不合法：未配置远程项目 ID");
  configure(service_.base_url());
  // Without a listing the search cannot tell what to look in, so this error ends it, unlike a
  // failing content request, which just counts as skipped.
  service_.reply("GET", kListingPath, {401, R"({"detail":"bad token"})"});
  EXPECT_EQ(search({{"keyword", "x"}}).error_text(), "内部错误：远程鉴权失败：bad token");
}

TEST_F(RemoteProject, BackgroundMaintenanceKeepsOnlyTheConfiguredProjectsCopy) {
  for (int i = 0; i < 3; ++i) put_file(std::to_string(i) + ".md", "text\n");
  brenlo::testing::TempDir elsewhere;
  // This folder is not the index root of the configured project, so the maintainer leaves it alone
  // and fetches nothing.
  maintain_online_index(elsewhere.path().string(), SearchScope::Markdown);
  EXPECT_EQ(fetch_count(), 0);

  // The maintenance thread hands a root that is no offline root to the online maintainer.
  set_online_index_maintainer(maintain_online_index);
  maintain_local_index({index_root(), SearchScope::Markdown});
  EXPECT_EQ(fetch_count(), 3);
  EXPECT_EQ(read_remote_meta(index_root(), SearchScope::Markdown)->file_count, 3u);
  EXPECT_TRUE(take_rebuild_events().empty());  // the background says nothing to the windows
  search_ok({{"keyword", "text"}});
  // The search finds the copy made in the background complete and fetches nothing more.
  EXPECT_EQ(fetch_count(), 3);
}

TEST_F(RemoteProject, ARebuildWritesItsTextsAsTheyComeAndStopsAtTheStoresCap) {
  // 1024 notes of 1 MiB make 1 GiB in all, far more than the store may hold or the pass may keep
  // in memory.
  constexpr std::size_t kNotes = 1024;
  constexpr std::uint64_t kNoteBytes = std::uint64_t{1} << 20;
  serve_generated_notes(kNotes, [](std::size_t i) {
    std::string text = "note " + std::to_string(i) + "\n";
    while (text.size() < kNoteBytes) text += "a line of plain words in a large remote note\n";
    // Cuts the overshoot of the last added line, so each text is exactly as long as the listing
    // says.
    text.resize(kNoteBytes);
    return text;
  }, kNoteBytes);
  auto target = resolve_remote_search_target();
  ASSERT_TRUE(target.has_value());
  auto listing = list_remote_files_blocking(**target, SearchScope::Markdown);
  ASSERT_TRUE(listing.has_value());
  ShardStore store = open_shard_store(index_root(), SearchScope::Markdown);
  // Lowers the cap to 64 MiB on this store object, so that it is reached after a small part of the
  // notes.
  store.max_store_bytes = std::uint64_t{64} << 20;

  ASSERT_TRUE(brenlo::testing::reset_peak_resident());
  // Read after the peak was reset and before the update starts, so the growth belongs to the
  // update and to the texts the double makes for it.
  const std::uint64_t before = brenlo::testing::resident_bytes();
  const std::optional<IndexUpdateReport> report = update_remote_shards(store, **target, *listing);
  const std::uint64_t grown = brenlo::testing::peak_resident_bytes() - before;

  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->capacity_reached);
  EXPECT_LT(generated_fetches_.load(), static_cast<int>(kNotes) / 4);  // no fetching once the store is full
  // Notes left out because the store is full count as failed, so the two numbers still add up to
  // the whole listing.
  EXPECT_EQ(report->indexed + report->failed, kNotes);
  // Past the cap by at most the last batch: its texts and the notes being read when it filled.
  EXPECT_LT(shard_store_stats(store).bytes, store.max_store_bytes + (std::uint64_t{48} << 20));
  // What was read is written in batches: the texts of the pass are never held at once (they would
  // take twice this bound).
  EXPECT_LT(grown, kNotes * kNoteBytes / 2) << "peak grew by " << grown / (1 << 20) << " MiB";
}

TEST_F(RemoteProject, AFullCopyCountsTheFilesItCannotTakeAsSkippedWithoutFetchingThem) {
  for (const char* path : {"a.md", "b.md", "c.md"}) put_file(path, "plain\n");
  search_ok({{"keyword", "word"}});
  // A shard file that holds no listed entry fills the store to its cap (a sparse file: no disk).
  const ShardStore store = open_shard_store(index_root(), SearchScope::Markdown);
  unsigned filler = 0;
  // Looks for a shard that none of the three files uses, so that their entries stay readable.
  // Three files take up at most three shards, so the search ends at 3 or before.
  while (filler == shard_for_key("a.md") || filler == shard_for_key("b.md") || filler == shard_for_key("c.md")) {
    ++filler;
  }
  { std::ofstream{shard_file_path(store, filler)}; }
  // truncate works on an existing file, hence the empty one made just above. It is extended to the
  // whole cap, so with the real shards beside it there is no room left.
  ASSERT_EQ(::truncate(shard_file_path(store, filler).c_str(), static_cast<off_t>(store.max_store_bytes)), 0);
  put_file("b.md", "now with the word\n");
  const int before = fetch_count();

  const Json result = search_ok({{"keyword", "word"}});
  EXPECT_TRUE(result["hits"].empty());
  // The changed b.md cannot be stored and its old entry is out of date, so it is counted as
  // skipped and its new text, which has the word, is not found.
  EXPECT_EQ(result["skipped"], 1);
  EXPECT_EQ(fetch_count(), before);
}

TEST_F(RemoteProject, ASearchStopsFetchingAtItsTimeOutAndKeepsWhatItHas) {
  constexpr std::size_t kNotes = 60;
  // A reply takes 1500 ms and the search has 300, so the requests begun at the start are still
  // open when the time is up, and no others should follow.
  serve_generated_notes(kNotes, [](std::size_t) { return std::string("slow text\n"); }, 10,
                        std::chrono::milliseconds(1500));
  const Json result = search_ok({{"keyword", "needle"}, {"timeoutMs", 300}});
  const int fetched = generated_fetches_.load();
  EXPECT_TRUE(result["timedOut"].get<bool>());
  EXPECT_LT(fetched, static_cast<int>(kNotes));
  // The files indexed in time answer; the others count as skipped and are not fetched again.
  EXPECT_EQ(result["skipped"].get<std::uint64_t>() + fetched, kNotes);
  // The partial copy is kept for the maintenance thread to complete, not rebuilt from nothing.
  EXPECT_EQ(read_remote_meta(index_root(), SearchScope::Markdown)->file_count, kNotes);
  // The shards themselves hold just the notes that were fetched; the missing ones are what the
  // maintenance has left to do.
  EXPECT_EQ(shard_store_stats(open_shard_store(index_root(), SearchScope::Markdown)).entries,
            static_cast<std::uint64_t>(fetched));
}

// Many times more notes than the search fetches from the double within its time-out (about three
// thousand on two cores), so it must stop fetching and count the rest as skipped. A million notes
// proved no more: their listing alone took the search seconds to read.
TEST_F(RemoteProject, ListedNotesBeyondWhatTheTimeOutAllowsAnswerAtTheTimeOut) {
  constexpr std::size_t kNotes = 100000;
  // There is no delay here: the number of notes alone has to exceed what the time allows.
  serve_generated_notes(kNotes, [](std::size_t) { return std::string("text\n"); }, 5);
  const Json result = search_ok({{"keyword", "needle"}, {"timeoutMs", 1000}});
  EXPECT_TRUE(result["timedOut"].get<bool>());
  // A note is either fetched or skipped, so the two counts have to add up to the listing wherever
  // the time-out falls.
  EXPECT_EQ(result["skipped"].get<std::uint64_t>() + generated_fetches_.load(), kNotes);
}

}  // namespace
}  // namespace brenlo::search
