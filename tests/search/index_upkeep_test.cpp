/*
 * Runs searches against a temporary root and checks what reaches the shard files under
 * .cache/brenlo-search. A search updates shards held in memory and answers from them;
 * write_held_shards, the end of the program or a background maintenance thread puts them on disk
 * later. Tests that read the files therefore write the held shards first, or wait for a child
 * process to end. Since the maintenance thread may write at any moment, a test cannot assume that
 * a held shard is still unwritten.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "platform/atomic_file.h"
#include "search/shard/index_registry.h"
#include "search/shard/index_warmup.h"
#include "search/shard/local_update.h"
#include "search/shard/shard_cache.h"
#include "search/shard/shard_format.h"
#include "search/shard/shard_store.h"
#include "search/startup.h"
#include "search/store_locks.h"
#include "search_fixture.h"
#include "support/child_process.h"

namespace brenlo::search::testing {
namespace {

using IndexUpkeep = SearchFixture;

Json line_query(const std::string& keyword) {
  Json query = Json::object();
  query["keyword"] = keyword;
  return query;
}

TEST_F(IndexUpkeep, ShardFilesOnDiskFollowTheLayout) {
  repo.write("README.md", "# Read me\nhello\n");
  search_ok(line_query("hello"));
  write_held_shards();
  const auto dir = repo.path() / ".cache/brenlo-search/shards/markdown";
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(dir)) names.push_back(item.path().filename().string());
  // The key "README.md" falls in shard 34, so one note makes exactly one file. The other tests
  // here that name shard-34.json rely on the same mapping.
  EXPECT_EQ(names, std::vector<std::string>{"shard-34.json"});
  std::string text;
  // read_file and write_file_atomically return a value that is true on failure, so ASSERT_FALSE
  // means that the call worked.
  ASSERT_FALSE(read_file(dir / "shard-34.json", text));
  EXPECT_TRUE(text.starts_with(R"({"version":1,"root":")" + repo.path().string() + R"(","scope":"markdown","id":34,)"));
  // The whole shard is one line of compact JSON, with no line end after it either.
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST_F(IndexUpkeep, ADamagedOrForeignShardIsRebuiltNotTrusted) {
  repo.write("README.md", "hello\n");
  search_ok(line_query("hello"));
  write_held_shards();
  const auto shard = repo.path() / ".cache/brenlo-search/shards/markdown/shard-34.json";
  // The first text is JSON cut short. The second parses and has the right key and even the right
  // size, 6 bytes for "hello\n", but names another root; if it were accepted, the search for
  // "fake" would find its line.
  for (const std::string& damage :
       {std::string("{\"version\":1,"), std::string(R"({"version":1,"root":"/elsewhere","scope":"markdown","id":34,)"
                                                    R"("files":{"README.md":{"path":"/elsewhere/README.md","name":"README.md",)"
                                                    R"("relative_path":"README.md","size":6,"mtime":0,"lines":[{"line":1,"text":"fake"}],"headings":[]}}})")}) {
    ASSERT_FALSE(write_file_atomically(shard, damage));
    EXPECT_TRUE(search_ok(line_query("fake"))["hits"].empty());
    EXPECT_EQ(hit_paths(search_ok(line_query("hello"))), std::vector<std::string>{"README.md"});
    // The rebuilt shard is held in memory until this call. Writing it here also gives the second
    // round a good file to damage.
    write_held_shards();
    std::string text;
    ASSERT_FALSE(read_file(shard, text));
    EXPECT_NE(text.find(R"("text":"hello")"), std::string::npos);  // written anew
  }
}

TEST_F(IndexUpkeep, ASearchAnswersAnEditFromMemoryAndAHeldChangeLostBeforeItsWriteCostsOnlyARecheck) {
  const auto shard = repo.path() / ".cache/brenlo-search/shards/markdown/shard-34.json";
  const auto found = [&](const std::string& word) { return hit_paths(search_ok(line_query(word))); };
  const std::vector<std::string> readme{"README.md"};
  repo.write("README.md", "first\n");
  EXPECT_EQ(found("first"), readme);
  write_held_shards();
  std::string written;
  ASSERT_FALSE(read_file(shard, written));

  // Each version of the note differs in length from the one before it (6, 8, 7, then 8 bytes), so
  // the edit shows in the size even where two writes get the same time.
  repo.write("README.md", "second!\n");
  EXPECT_EQ(found("second"), readme);

  // The held change is lost: the cache lets it go (as when the program ends first), or another
  // writer replaces the file (here with the older entries; the space keeps its stamp apart). The
  // note is then stale again and read anew.
  const std::function<void()> losses[] = {
      [&] { shard_cache_evict_store(repo.path().string(), SearchScope::Markdown); },
      [&] { ASSERT_FALSE(write_file_atomically(shard, written + " ")); },
  };
  std::string note = "third";
  for (const auto& lose : losses) {
    note += "!";
    repo.write("README.md", note + "\n");
    EXPECT_EQ(found(note), readme);
    // The search before this has put the new text in memory only; the one after it must find the
    // text again by reading the note, not the older entries in the file.
    lose();
    EXPECT_EQ(found(note), readme);
    EXPECT_TRUE(found("first").empty());
    EXPECT_TRUE(found("second").empty());
  }
  // The entry read anew is held like any other change, so it still has to reach the file: the last
  // note is "third!!".
  write_held_shards();
  std::string on_disk;
  ASSERT_FALSE(read_file(shard, on_disk));
  EXPECT_NE(on_disk.find(note), std::string::npos);
}

TEST_F(IndexUpkeep, WarmUpIndexesBothScopesAndMaintenanceCatchesUp) {
  repo.write("a.md", "alpha\n");
  repo.write("m.km", "{}");
  run_index_warmup();
  EXPECT_EQ(shard_store_stats(open_shard_store(repo.path().string(), SearchScope::Markdown)).entries, 1u);
  EXPECT_EQ(shard_store_stats(open_shard_store(repo.path().string(), SearchScope::Mindmap)).entries, 1u);

  repo.write("b.md", "beta\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));  // past the reuse of the last listing
  maintain_local_index({repo.path().string(), SearchScope::Markdown});
  EXPECT_EQ(shard_store_stats(open_shard_store(repo.path().string(), SearchScope::Markdown)).entries, 2u);
  // A root that is not the offline root is left alone.
  brenlo::testing::TempDir other;
  other.write("c.md", "gamma\n");
  maintain_local_index({other.path().string(), SearchScope::Markdown});
  // Not even the cache folder may appear: maintenance has to turn the root down before it creates
  // anything there.
  EXPECT_FALSE(std::filesystem::exists(other.path() / ".cache"));
}

// What the Markdown shard files on disk hold: each entry's key with its lines joined by "\n".
std::map<std::string, std::string> entries_on_disk(const std::filesystem::path& root) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  // With the error code, a folder that does not exist yet gives an empty map instead of an
  // exception.
  for (const auto& file : std::filesystem::directory_iterator(root / ".cache/brenlo-search/shards/markdown", error)) {
    if (file.path().extension() != ".json") continue;
    const Json shard = Json::parse(brenlo::testing::read_text(file.path()));
    for (const auto& [key, entry] : shard["files"].items()) {
      std::string text;
      for (const Json& line : entry["lines"]) text += line["text"].get<std::string>() + "\n";
      // Entries of all shard files go into one map, so callers need not know which shard a key
      // falls in.
      entries[key] = text;
    }
  }
  return entries;
}

TEST_F(IndexUpkeep, WhatASearchBuiltIsOnDiskOnceBrenloIpcHasReachedTheEndOfItsInput) {
  using Entries = std::map<std::string, std::string>;
  const struct {
    std::string what;
    std::function<void()> before_search;
    Entries on_disk;
  } steps[] = {
      {"notes indexed for the first time",
       [&] {
         repo.write("a.md", "alpha\n");
         repo.write("docs/b.md", "beta\n");
       },
       {{"a.md", "alpha\n"}, {"docs/b.md", "beta\n"}}},
      {"a note removed", [&] { std::filesystem::remove(repo.path() / "docs/b.md"); }, {{"a.md", "alpha\n"}}},
      {"a note edited and one added",
       [&] {
         repo.write("a.md", "alpha again\n");
         repo.write("c.md", "gamma\n");
       },
       {{"a.md", "alpha again\n"}, {"c.md", "gamma\n"}}},
  };
  // The steps build on the files the previous one left, and each starts a new brenlo-ipc, so only
  // the disk carries the index from one step to the next. The second step thus checks that an
  // entry written by an earlier process is dropped.
  for (const auto& step : steps) {
    step.before_search();
    brenlo::testing::ChildProcess ipc({(brenlo::testing::build_dir() / "brenlo-ipc").string()});
    ipc.write(dump_compact(Json{{"cmd", "run_search"}, {"args", {{"query", line_query("alpha")}}}}) + "\n");
    const Json reply = Json::parse(ipc.read_line());
    EXPECT_EQ(hit_paths(reply["ok"]), std::vector<std::string>{"a.md"}) << step.what << ": " << reply.dump();
    // The reply has been read already, so what is left for the child is to notice the end of its
    // input, write and exit. The files are compared only after wait() has returned.
    ipc.close_input();
    EXPECT_EQ(ipc.wait(), 0) << step.what;
    EXPECT_EQ(entries_on_disk(repo.path()), step.on_disk) << step.what;
  }
}

TEST_F(IndexUpkeep, TheWriteAtExitWaitsNoLongerThanItsBudgetForABusyStore) {
  const std::string root = repo.path().string();
  std::unique_lock busy(index_write_lock(IndexFiles::Shards, root, SearchScope::Markdown), std::defer_lock);
  // The maintenance thread may write what the search held before the lock is taken: search again.
  for (int round = 0; !busy.owns_lock(); ++round) {
    // The round number changes the text, so each pass gives the search a new change to hold.
    repo.write("a.md", "alpha " + std::to_string(round) + "\n");
    search_ok(line_query("alpha"));
    busy.lock();
    // Nothing held means the maintenance thread was quicker; the lock is given back and another
    // round is made. Once something is held under the lock, it stays unwritten until the unlock
    // below.
    if (shard_cache_held(root, SearchScope::Markdown).empty()) busy.unlock();
  }
  EXPECT_FALSE(write_held_shards_before_exit(std::chrono::milliseconds(50)));
  EXPECT_TRUE(entries_on_disk(repo.path()).empty());
  busy.unlock();
  // The budget is an upper limit, not a delay: with the lock free, the call returns as soon as the
  // shards are written.
  EXPECT_TRUE(write_held_shards_before_exit(std::chrono::hours(1)));
  EXPECT_EQ(entries_on_disk(repo.path()).count("a.md"), 1u);
}

}  // namespace
}  // namespace brenlo::search::testing
