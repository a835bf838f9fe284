#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "search/service/offline_root.h"
#include "search/shard/index_registry.h"
#include "search/shard/local_update.h"
#include "search/shard/shard_store.h"
#include "search/store_locks.h"
#include "search_fixture.h"

namespace brenlo::search::testing {
namespace {

Json query(std::string keyword, Json extra = Json::object()) {
  Json q = Json::object();
  q["keyword"] = std::move(keyword);
  for (auto& [key, value] : extra.items()) q[key] = value;
  return q;
}

using RunSearch = SearchFixture;

TEST_F(RunSearch, LineSearchAnswersTheReplyShapeInKeyOrder) {
  repo.write("notes/a.md", "# Top\nfirst line\n## Sub\nthe Needle is here\n");
  const Json result = search_ok(query("needle"));
  std::vector<std::string> keys;
  for (auto& [key, value] : result.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"field", "hits", "truncated", "skipped", "earlyStopped", "timedOut",
                                            "elapsedMs"}));
  EXPECT_EQ(result["field"], "line");
  ASSERT_EQ(result["hits"].size(), 1u);
  const Json& hit = result["hits"][0];
  EXPECT_EQ(hit.dump(), Json::parse(R"({"path":")" + (repo.path() / "notes/a.md").string() +
                                    R"(","relativePath":"notes/a.md","name":"a.md","matches":[{"line":4,)"
                                    R"("snippet":"## Sub\nthe Needle is here","heading":["Top","Sub"]}],)"
                                    R"("truncated":false})")
                            .dump());
  EXPECT_FALSE(result["truncated"].get<bool>());
  EXPECT_EQ(result["skipped"], 0);
}

TEST_F(RunSearch, EveryFieldAnswersFromTheIndexAndTheNames) {
  repo.write("a.md", "---\ntags: [alpha]\n---\n# Alpha heading\nbody #beta\n");
  repo.write("mind/Map.km", "{}");
  struct Case {
    Json query;
    std::string field;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {query("alpha", {{"field", "tag"}}), "tag", {"a.md"}},
      {query("beta", {{"field", "tag"}}), "tag", {"a.md"}},
      {query("heading", {{"field", "section"}}), "section", {"a.md"}},
      {query("a.md", {{"field", "path"}}), "path", {"a.md"}},
      {query("map", {{"scope", "mindmap"}}), "file", {"mind/Map.km"}},
      {query("mind", {{"scope", "mindmap"}, {"field", "path"}}), "path", {"mind/Map.km"}},
      {query("alpha", {{"field", "line"}}), "line", {"a.md"}},
  };
  for (const Case& c : cases) {
    const Json result = search_ok(c.query);
    EXPECT_EQ(result["field"], c.field) << c.query.dump();
    EXPECT_EQ(hit_paths(result), c.paths) << c.query.dump();
  }
}

TEST_F(RunSearch, HitsRankByMatchCountThenPathBytes) {
  repo.write("b.md", "x\n");
  repo.write("B.md", "x\n");
  repo.write("a.md", "x\nx\n");
  EXPECT_EQ(hit_paths(search_ok(query("x"))), (std::vector<std::string>{"a.md", "B.md", "b.md"}));
}

TEST_F(RunSearch, TheBestHitsAreKeptWhenMoreThanMaxResultsMatch) {
  // Listing order puts a.md first, but c.md holds more matches: ranking covers every file.
  repo.write("a.md", "k\n");
  repo.write("b.md", "k\n");
  repo.write("c.md", "k\nk\nk\n");
  Json result = search_ok(query("k", {{"maxResults", 1}}));
  EXPECT_EQ(hit_paths(result), std::vector<std::string>{"c.md"});
  EXPECT_TRUE(result["truncated"].get<bool>());

  result = search_ok(query("md", {{"field", "file"}, {"maxResults", 2}}));
  EXPECT_EQ(result["hits"].size(), 2u);
  EXPECT_TRUE(result["truncated"].get<bool>());
  EXPECT_FALSE(search_ok(query("md", {{"field", "file"}, {"maxResults", 3}}))["truncated"].get<bool>());
  EXPECT_EQ(search_ok(query("k", {{"maxResults", 0}}))["hits"].size(), 1u);
}

TEST_F(RunSearch, QueryErrorsGiveTheirTexts) {
  repo.write("a.md", "x\n");
  std::string cjk512;
  for (int i = 0; i < 512; ++i) cjk512 += "中";
  struct Case {
    Json query;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {query(" \u3000 "), "参数不合法：缺少搜索关键词"},
      {query(cjk512), ""},
      {query(cjk512 + "中"), "参数不合法：搜索关键词过长（上限 512 个字符）"},
      {query("x", {{"scope", "mindmap"}, {"field", "line"}}), "参数不合法：该检索对象不支持这种检索方式：Mindmap/Line"},
      {query("x", {{"scope", "mindmap"}, {"field", "tag"}}), "参数不合法：该检索对象不支持这种检索方式：Mindmap/Tag"},
      {query("x", {{"field", nullptr}, {"unknownKey", 1}}), ""},
  };
  for (const Case& c : cases) {
    const auto answer = search(c.query);
    EXPECT_EQ(answer.ok, c.error.empty()) << c.query.dump();
    if (!c.error.empty()) {
      EXPECT_EQ(answer.error_text(), c.error);
    }
  }
  for (Json bad : {Json::parse(R"({"keyword":"x","scope":null})"), Json::parse(R"({"keyword":"x","maxResults":-1})"),
                   Json::parse(R"({"keyword":"x","timeoutMs":1.5})"), Json::parse(R"({"scope":"markdown"})"),
                   Json::parse(R"({"keyword":"x","caseSensitive":null})")}) {
    const auto answer = search(bad);
    EXPECT_FALSE(answer.ok) << bad.dump();
    EXPECT_TRUE(answer.error_text().starts_with("invalid args `query` for command `run_search`: ")) << answer.error_text();
  }
  const auto missing = brenlo::testing::call_command(app, "run_search", Json::object());
  EXPECT_EQ(missing->error_text(), "command run_search missing required key query");
}

TEST_F(RunSearch, ATargetErrorWinsOverAQueryError) {
  AppConfig config;
  ASSERT_TRUE(save_app_config(config).has_value());
  EXPECT_EQ(search(query("")).error_text(), "参数不合法：未配置离线资料根目录");
  // A root that has gone since it was configured (written by hand: saving checks the root).
  const std::string gone = (repo.path() / "gone").string();
  std::ofstream(home.app_dir() / "brenlo-config.json")
      << R"({"mode":"offline","offline":{"root_path":"  )" << gone << R"( ","ignore":[]}})";
  EXPECT_EQ(search(query("")).error_text(), "参数不合法：资料根目录不存在：" + gone);
}

TEST_F(RunSearch, EditsShowInTheNextSearch) {
  repo.write("a.md", "apple\n");
  repo.write("b.md", "banana\n");
  EXPECT_EQ(hit_paths(search_ok(query("apple"))), std::vector<std::string>{"a.md"});
  repo.write("a.md", "cherry pie\n");
  repo.write("c.md", "apple again\n");
  std::filesystem::remove(repo.path() / "b.md");
  EXPECT_EQ(hit_paths(search_ok(query("apple"))), std::vector<std::string>{"c.md"});
  EXPECT_EQ(hit_paths(search_ok(query("cherry"))), std::vector<std::string>{"a.md"});
  EXPECT_TRUE(search_ok(query("banana"))["hits"].empty());
}

// A search answers from the kept listing while its folders are unchanged; each kind of change to
// the names, at the top or deep down, shows in the next search. Each change is made to a tree of
// its own whose listing was kept.
TEST_F(RunSearch, AKeptListingShowsCreatedRenamedAndDeletedNotes) {
  struct Change {
    std::string what;
    std::function<void(const std::filesystem::path&)> make;
    std::vector<std::string> listed;
  };
  namespace fs = std::filesystem;
  const Change changes[] = {
      {"created deep down", [](const fs::path& r) { std::ofstream(r / "deep/er/gamma.md") << "x\n"; },
       {"deep/er/beta.md", "deep/er/gamma.md", "notes/alpha.md", "top.md"}},
      {"renamed", [](const fs::path& r) { fs::rename(r / "notes/alpha.md", r / "notes/omega.md"); },
       {"deep/er/beta.md", "notes/omega.md", "top.md"}},
      {"moved to another folder", [](const fs::path& r) { fs::rename(r / "top.md", r / "deep/top.md"); },
       {"deep/er/beta.md", "deep/top.md", "notes/alpha.md"}},
      {"deleted deep down", [](const fs::path& r) { fs::remove(r / "deep/er/beta.md"); },
       {"notes/alpha.md", "top.md"}},
      {"folder created",
       [](const fs::path& r) {
         fs::create_directory(r / "new");
         std::ofstream(r / "new/d.md") << "x\n";
       },
       {"deep/er/beta.md", "new/d.md", "notes/alpha.md", "top.md"}},
      {"folder deleted", [](const fs::path& r) { fs::remove_all(r / "deep"); }, {"notes/alpha.md", "top.md"}},
  };
  std::vector<std::unique_ptr<brenlo::testing::TempDir>> trees;
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    auto& tree = *trees.emplace_back(std::make_unique<brenlo::testing::TempDir>());
    for (const char* note : {"top.md", "notes/alpha.md", "deep/er/beta.md"}) tree.write(note, "x\n");
  }
  // A folder changed within the last two seconds may change again with the same time stamp, so a
  // listing taken that soon is not kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  const auto names = [&] { return hit_paths(search_ok(query("md", {{"field", "file"}}))); };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    const fs::path& tree = trees[i]->path();
    configure_root(tree.string());
    EXPECT_EQ(names(), (std::vector<std::string>{"deep/er/beta.md", "notes/alpha.md", "top.md"}));
    const OfflineRoot root{tree.string(), {}};
    const auto kept = collect_scope_files(root, SearchScope::Markdown);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(collect_scope_files(root, SearchScope::Markdown).value(), *kept) << "an unchanged tree is walked";
    changes[i].make(tree);
    EXPECT_EQ(names(), changes[i].listed) << changes[i].what;
  }
}

TEST_F(RunSearch, ManyStaleFilesAreFoundAndLeftToTheMaintenance) {
  for (int i = 0; i < 31; ++i) repo.write("n" + std::to_string(i) + ".md", "word\n");
  const Json first = search_ok(query("word"));
  EXPECT_EQ(first["hits"].size(), 31u);
  // 31 stale files: nothing was indexed inline.
  const ShardStore store = open_shard_store(repo.path().string(), SearchScope::Markdown);
  EXPECT_EQ(shard_store_stats(store).entries, 0u);

  for (int i = 0; i < 30; ++i) repo.write("m" + std::to_string(i) + ".md", "word\n");
  std::filesystem::remove_all(repo.path() / ".cache");
  for (int i = 0; i < 31; ++i) std::filesystem::remove(repo.path() / ("n" + std::to_string(i) + ".md"));
  EXPECT_EQ(search_ok(query("word"))["hits"].size(), 30u);
  EXPECT_EQ(shard_store_stats(store).entries, 30u);  // 30 stale files are indexed inline
}

TEST_F(RunSearch, ADeletedNoteLeavesTheIndexAtTheNextSearch) {
  for (int i = 0; i < 30; ++i) repo.write("n" + std::to_string(i) + ".md", "word\n");
  EXPECT_EQ(search_ok(query("word"))["hits"].size(), 30u);
  const ShardStore store = open_shard_store(repo.path().string(), SearchScope::Markdown);
  ASSERT_EQ(shard_store_stats(store).entries, 30u);
  std::filesystem::remove(repo.path() / "n7.md");
  EXPECT_EQ(search_ok(query("word"))["hits"].size(), 29u);
  EXPECT_EQ(shard_store_stats(store).entries, 29u);

  // A note removed while another changed: the update that indexes the change drops it too.
  std::filesystem::remove(repo.path() / "n8.md");
  repo.write("n3.md", "word changed\n");
  EXPECT_EQ(search_ok(query("changed"))["hits"].size(), 1u);
  EXPECT_EQ(shard_store_stats(store).entries, 28u);
  EXPECT_EQ(search_ok(query("word"))["hits"].size(), 28u);
}

TEST_F(RunSearch, ADeletedNoteWhileAnotherUpdateRunsIsLeftToTheMaintenance) {
  for (int i = 0; i < 30; ++i) repo.write("n" + std::to_string(i) + ".md", "word\n");
  EXPECT_EQ(search_ok(query("word"))["hits"].size(), 30u);
  const std::string root = repo.path().string();
  const ShardStore store = open_shard_store(root, SearchScope::Markdown);
  std::filesystem::remove(repo.path() / "n7.md");
  {
    // Another update of the store (the warm-up, say) holds it while the search runs.
    std::lock_guard busy(index_write_lock(IndexFiles::Shards, root, SearchScope::Markdown));
    EXPECT_EQ(search_ok(query("word"))["hits"].size(), 29u);
  }
  EXPECT_EQ(shard_store_stats(store).entries, 30u);
  const auto due = take_due_index_items(std::chrono::steady_clock::now() + kMaintenanceIdle + std::chrono::seconds(1));
  EXPECT_NE(std::find(due.begin(), due.end(), IndexMaintenanceItem{root, SearchScope::Markdown}), due.end());
}

// Notes changed since they were indexed and not indexed again by this search (another update
// holds the store, or too many changed) are read anew: their old entries never answer, while the
// entries of the unchanged notes still do.
TEST_F(RunSearch, ChangedNotesLeftUnindexedNeverAnswerFromTheirOldEntries) {
  struct Case {
    std::string what;
    int changed;
    bool store_busy;
    bool one_removed;
  };
  const Case cases[] = {
      {"one changed while another update holds the store", 1, true, false},
      {"31 changed", 31, false, false},
      {"31 changed and one removed", 31, false, true},
  };
  const auto note = [](int i) { return "n" + std::to_string(i) + ".md"; };
  for (const Case& c : cases) {
    brenlo::testing::TempDir tree;
    configure_root(tree.path().string());
    for (int i = 0; i < 40; ++i) tree.write(note(i), "word old\n");
    const ShardStore store = open_shard_store(tree.path().string(), SearchScope::Markdown);
    ASSERT_TRUE(warm_up_local_index(store, OfflineRoot{tree.path().string(), {}}).has_value());
    ASSERT_EQ(shard_store_stats(store).entries, 40u) << c.what;
    for (int i = 0; i < c.changed; ++i) tree.write(note(i), "word newer\n");
    if (c.one_removed) std::filesystem::remove(tree.path() / note(39));
    std::vector<std::string> unchanged;
    for (int i = c.changed; i < (c.one_removed ? 39 : 40); ++i) unchanged.push_back(note(i));
    std::sort(unchanged.begin(), unchanged.end());
    std::unique_lock busy(index_write_lock(IndexFiles::Shards, tree.path().string(), SearchScope::Markdown),
                          std::defer_lock);
    if (c.store_busy) busy.lock();
    EXPECT_EQ(hit_paths(search_ok(query("old"))), unchanged) << c.what;
    EXPECT_EQ(search_ok(query("newer"))["hits"].size(), static_cast<std::size_t>(c.changed)) << c.what;
    EXPECT_EQ(search_ok(query("word"))["hits"].size(), c.one_removed ? 39u : 40u) << c.what;
  }
}

TEST_F(RunSearch, LinksLeavingTheRootAreNeitherSearchedNorIndexed) {
  brenlo::testing::TempDir outside;
  outside.write("secret.md", "classified\n");
  repo.write("mine.md", "classified too\n");
  std::filesystem::create_symlink(outside / "secret.md", repo.path() / "leak.md");
  std::filesystem::create_symlink(repo.path() / "mine.md", repo.path() / "alias.md");
  const std::vector<std::string> inside{"alias.md", "mine.md"};
  for (const Json& extra : {Json::object(), Json{{"maxFileBytes", 1000}}, Json{{"field", "section"}}}) {
    EXPECT_EQ(hit_paths(search_ok(query("classified", extra))), inside) << extra.dump();
  }
  EXPECT_EQ(hit_paths(search_ok(query("md", {{"field", "file"}}))), inside);
  write_held_shards();
  std::string shard_text;
  for (const auto& file : std::filesystem::recursive_directory_iterator(repo.path() / ".cache")) {
    if (file.is_regular_file()) shard_text += brenlo::testing::read_text(file.path());
  }
  EXPECT_EQ(shard_text.find("leak.md"), std::string::npos);
}

TEST_F(RunSearch, DirectScanBelowTheIndexCapFindsSubstringsAndSkips) {
  repo.write("a.md", "the database layer\n");
  repo.write("b.md", "中文检索\n");
  repo.write("empty.md", "");
  Json result = search_ok(query("datab", {{"maxFileBytes", 1000}}));
  EXPECT_EQ(hit_paths(result), std::vector<std::string>{"a.md"});
  EXPECT_TRUE(std::filesystem::exists(repo.path() / ".cache/brenlo-search/index-v1-markdown.json"));
  EXPECT_EQ(hit_paths(search_ok(query("文", {{"maxFileBytes", 1000}}))), std::vector<std::string>{"b.md"});
  result = search_ok(query("the", {{"maxFileBytes", 0}}));
  EXPECT_TRUE(result["hits"].empty());
  EXPECT_EQ(result["skipped"], 1);  // a.md cannot be read under the cap; b.md holds no "the"
  result = search_ok(query("!!", {{"maxFileBytes", 0}}));  // no tokens: every file is a candidate
  EXPECT_EQ(result["skipped"], 2);
}

TEST_F(RunSearch, UnreadableFilesCountAsSkipped) {
  repo.write("good.md", "word\n");
  repo.write("bad.md", std::string("word \xff\xfe\n"));
  Json result = search_ok(query("word"));
  EXPECT_EQ(hit_paths(result), std::vector<std::string>{"good.md"});
  EXPECT_EQ(result["skipped"], 1);
  result = search_ok(query("word"));  // now from the index, where bad.md is a permanent skip
  EXPECT_EQ(result["skipped"], 1);
  result = search_ok(query("word", {{"maxFileBytes", 100}}));
  EXPECT_EQ(result["skipped"], 1);
}

// Files that cannot be searched (over the per-file cap, not text, not permitted, a pipe named
// like a note) are counted in skipped on every route, and never block it; the others still answer.
TEST_F(RunSearch, FilesThatCannotBeReadAreSkippedOnEveryRoute) {
  repo.write("good.md", "word #word\n# word\n");
  repo.write("huge.md", "");
  std::filesystem::resize_file(repo.path() / "huge.md", (std::uintmax_t(33) << 20));  // sparse
  repo.write("latin1.md", "word caf\xE9\n");
  std::filesystem::create_directories(repo.path() / "folder.md");
  ASSERT_EQ(::mkfifo((repo.path() / "pipe.md").c_str(), 0600), 0);
  std::uint64_t unreadable = 3;  // huge.md, latin1.md, pipe.md; a folder is no file
  if (::geteuid() != 0) {        // root reads a file of any mode
    ::chmod(repo.write("locked.md", "word\n").c_str(), 0);
    ++unreadable;
  }
  for (const char* field : {"line", "tag", "section"}) {
    for (const Json& extra : {Json{{"field", field}}, Json{{"field", field}, {"maxFileBytes", 1000}}}) {
      const Json result = search_ok(query("word", extra));
      EXPECT_EQ(hit_paths(result), std::vector<std::string>{"good.md"}) << extra.dump();
      EXPECT_EQ(result["skipped"], unreadable) << extra.dump();
    }
  }
}

}  // namespace
}  // namespace brenlo::search::testing
