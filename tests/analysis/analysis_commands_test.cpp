// The analysis commands through the dispatcher, as the graph page and scripts call them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "analysis/vault_analysis.h"
#include "path_guard/path_guard.h"
#include "support/call_command.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::IsolatedHome;
using testing::TempDir;

// Gives each test its own home, vault folder and application context, and a way to send commands
// and unwrap the replies. Members are built in declared order, so home_ stands before app_ exists,
// and app_ is destroyed first. call() sends; ok() and error() build on it, record a failure if the
// outcome is the wrong one, and still return, so the test goes on.
class AnalysisCommands : public ::testing::Test {
 protected:
  // Only this folder is granted, and only for reading and listing. A test that needs a refused
  // folder just creates another TempDir.
  AnalysisCommands() {
    EXPECT_TRUE(grant_user_path(vault_.path().string(), {PathAccess::Read, PathAccess::ListDirectory}).has_value());
  }

  testing::Answer call(const std::string& name, Json payload) {
    return testing::call_bound_command(app_, name, std::move(payload));
  }
  Json ok(const std::string& name, Json payload) {
    const auto answer = call(name, std::move(payload));
    EXPECT_TRUE(answer.ok) << name << ": " << answer.error_text();
    return answer.value;
  }
  std::string error(const std::string& name, Json payload) {
    const auto answer = call(name, std::move(payload));
    EXPECT_FALSE(answer.ok) << name << " succeeded";
    return answer.error_text();
  }
  Json cached(bool force = false) { return ok("analyze_vault_cached", {{"root", root()}, {"force", force}}); }
  std::string root() const { return vault_.path().string(); }
  std::filesystem::path cache_file() const { return vault_ / ".cache/brenlo-analysis/analysis-v1.json"; }
  // Reads the bytes as they are, so a test can check key order and the last character. A file that
  // cannot be opened yields an empty string.
  std::string cache_text() const {
    std::ifstream in(cache_file(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  IsolatedHome home_;
  TempDir vault_;
  AppContext app_;
};

TEST_F(AnalysisCommands, AnalyzeVaultAnswersTheWholeGraph) {
  vault_.write("index.md",
               "---\ntitle: 首页\ntags: [home]\n---\n# Index\n\nSee [[Notes/Alpha|alpha]], [beta](notes/beta.md#Intro), "
               "[[gone]] and [ref][b].\n\n[b]: notes/beta.md\n![pic](p.png) [site](https://x.y) #index\n");
  vault_.write("notes/alpha.md", "# Alpha\n## Intro\n## Intro\n中文字数 and words\n```\n[[index]]\n```\n");
  vault_.write("notes/beta.md", "# Beta\nBack to [[index]].\n");
  vault_.write("lonely.markdown", "nobody links here");
  vault_.write("build/skipped.md", "[[index]]");

  const Json result = ok("analyze_vault", {{"root", root()}});
  EXPECT_EQ(result["root"], root());
  // The totals can be traced by hand. Bytes are 184 + 67 + 26 + 17 = 294 for index, alpha, beta
  // and lonely, without build/skipped.md. Characters leave out the 35 bytes of front matter and
  // count a Chinese character once: 149 + 59 + 26 + 17 = 251. Five occurrences make four links
  // because [beta] and [ref][b] lead to the same target. Editing a note above shifts these
  // numbers.
  EXPECT_EQ(result["summary"].dump(),
            R"({"files":4,"bytes":294,"lines":23,"characters":251,"words":42,"internalLinks":4,)"
            R"("internalLinkOccurrences":5,"uniqueTargets":4,"brokenLinks":1,"orphans":1,"images":1,"codeBlocks":1,)"
            R"("skipped":0})");
  const Json& index = result["files"][0];
  EXPECT_EQ(index["path"], "index.md");
  EXPECT_EQ(index["title"], "首页");
  EXPECT_EQ(index["tags"].dump(), R"(["home","index"])");
  // Targets keep the note's spelling but lose .md and the anchor. The graph matches them without
  // regard to case, so Notes/Alpha resolves to notes/alpha.md.
  EXPECT_EQ(index["internalLinkTargets"].dump(), R"(["Notes/Alpha","notes/beta","gone"])");
  EXPECT_EQ(index["excludedLinks"].dump(),
            R"({"image":1,"external":1,"absolute":0,"anchor":0,"asset":0,"empty":0,"other":0})");
  EXPECT_EQ(result["files"][2]["headings"].dump(),
            R"([{"level":1,"text":"Alpha","slug":"alpha","line":1},{"level":2,"text":"Intro","slug":"intro","line":2},)"
            R"({"level":2,"text":"Intro","slug":"intro-1","line":3}])");
  const Json& graph = result["graph"];
  // A target that resolves to no file stays in the list under its own text, as gone does. Alpha
  // has no outgoing link because its [[index]] sits in a fence.
  EXPECT_EQ(graph["outgoing"].dump(),
            R"({"index.md":["notes/alpha.md","notes/beta.md","gone"],"lonely.markdown":[],"notes/alpha.md":[],)"
            R"("notes/beta.md":["index.md"]})");
  EXPECT_EQ(graph["backlinks"].dump(),
            R"({"index.md":["notes/beta.md"],"lonely.markdown":[],"notes/alpha.md":["index.md"],)"
            R"("notes/beta.md":["index.md"],"gone":["index.md"]})");
  EXPECT_EQ(graph["orphans"].dump(), R"(["lonely.markdown"])");
  // The line is counted from the top of the file, with the four lines of front matter included.
  EXPECT_EQ(graph["brokenLinks"].dump(),
            R"([{"source":"index.md","link":{"raw":"[[gone]]","target":"gone","label":"gone","anchor":null,)"
            R"("kind":"WIKI","line":7}}])");
  EXPECT_EQ(graph["edges"][1].dump(),
            R"({"source":"index.md","raw":"notes/beta.md#Intro","target":"notes/beta","kind":"MARKDOWN","line":7,)"
            R"("resolved":"notes/beta.md"})");
  EXPECT_FALSE(std::filesystem::exists(cache_file()));
}

// For a single note the root is its parent folder and paths are absolute, unlike the relative ones
// of a vault. [[Self]] and (Self.md) resolve to the note itself; [[other]] gives null and counts
// as broken.
TEST_F(AnalysisCommands, AnalyzeNoteLinksTheNoteOnlyToItself) {
  const auto note = vault_.write("sub/Self.md", "# Me\n[[Self]] [[other]] [x](Self.md)\n");
  const Json result = ok("analyze_note", {{"path", note.string()}});
  EXPECT_EQ(result["root"], (vault_ / "sub").string());
  EXPECT_EQ(result["files"][0]["path"], note.string());
  EXPECT_EQ(result["files"][0]["name"], "Self.md");
  std::vector<Json> resolved;
  for (const Json& edge : result["graph"]["edges"]) resolved.push_back(edge["resolved"]);
  EXPECT_EQ(Json(resolved).dump(), "[\"" + note.string() + "\",null,\"" + note.string() + "\"]");
  EXPECT_EQ(result["summary"]["brokenLinks"], 1);

  const auto text_note = vault_.write("plain.txt", "text #tag");
  EXPECT_EQ(ok("analyze_note", {{"path", text_note.string()}})["files"][0]["tags"].dump(), R"(["tag"])");
}

TEST_F(AnalysisCommands, RefusesWhatIsNoNoteOrNoFolder) {
  const auto note = vault_.write("n.md", "x");
  // The folder bears a note's extension, so a check of the extension alone would let it through.
  std::filesystem::create_directories(vault_ / "folder.md");
  vault_.write("pic.png", "x");
  EXPECT_EQ(error("analyze_note", {{"path", (vault_ / "folder.md").string()}}),
            "参数不合法：文件不存在：" + (vault_ / "folder.md").string());
  EXPECT_EQ(error("analyze_note", {{"path", (vault_ / "pic.png").string()}}), "参数不合法：不允许的文件类型：.png");
  EXPECT_EQ(error("analyze_vault", {{"root", note.string()}}), "参数不合法：目录不存在：" + note.string());
  EXPECT_EQ(error("analyze_vault_cached", {{"root", note.string()}}), "参数不合法：目录不存在：" + note.string());
  EXPECT_EQ(error("analyze_vault", {{"root", "relative/path"}}), "参数不合法：必须使用绝对路径");
  // This folder exists and its path is absolute, so only the missing grant is left as the cause of
  // the refusal.
  TempDir outside;
  EXPECT_EQ(error("analyze_vault", {{"root", outside.path().string()}}),
            "参数不合法：路径不在当前仓库目录内，或未经用户显式选择");
  EXPECT_NE(error("analyze_vault", Json::object()).find("root"), std::string::npos);
}

// One oversized and one unreadable note beside linked notes: the vault is still analysed, the
// skipped notes are counted with their reasons, and the cached reply says the same. A single
// note that cannot be read is still an error of its own.
TEST_F(AnalysisCommands, NotesThatCannotBeReadAreCountedAndTheRestAnswers) {
  vault_.write("a.md", "[[b]] [[c]]");
  vault_.write("b.md", "[[c]]");
  vault_.write("c.md", "[[a]]");
  vault_.write("big.md", "");
  std::filesystem::resize_file(vault_ / "big.md", (std::uintmax_t(65) << 20));
  // 0xC3 announces a two-byte character, but 0x28 is no continuation byte, so the text is not
  // valid UTF-8.
  const auto bad = vault_.write("bad.md", "\xC3\x28 broken");
  const std::string skipped =
      R"([{"path":"bad.md","reason":"notText","detail":"文件内容不是有效的 UTF-8 文本"},)"
      R"({"path":"big.md","reason":"tooLarge","detail":"File too large"}])";
  // All three replies are made before the loop body runs: a plain run, a cached run with nothing
  // stored yet, and one that finds the stored file.
  for (const Json& result : {ok("analyze_vault", {{"root", root()}}), cached(), cached()}) {
    EXPECT_EQ(result["summary"]["files"], 3);
    EXPECT_EQ(result["summary"]["skipped"], 2);
    EXPECT_EQ(result["skipped"].dump(), skipped);
    EXPECT_EQ(result["graph"]["backlinks"].dump(), R"({"a.md":["c.md"],"b.md":["a.md"],"c.md":["a.md","b.md"]})");
  }
  EXPECT_EQ(error("analyze_note", {{"path", bad.string()}}),
            "内部错误：读取文件失败（" + bad.string() + "）：文件内容不是有效的 UTF-8 文本");
}

// A file name that is not UTF-8 is analysed like any other; the reply shows its bad byte as U+FFFD.
TEST_F(AnalysisCommands, ANameThatIsNotUtf8IsAnalysedAndShownWithAReplacementCharacter) {
  vault_.write("fine.md", "[[x]]");
  vault_.write("bad\xFF.md", "text");
  // The cached command stands twice so that the second call meets the file stored by the first,
  // with the odd name in it.
  for (const char* command : {"analyze_vault", "analyze_vault_cached", "analyze_vault_cached"}) {
    const auto answer = testing::call_command(app_, command, {{"root", root()}});
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->ok) << command << ": " << answer->error_text();
    EXPECT_NE(answer->value.dump().find("bad\uFFFD.md"), std::string::npos) << command;
  }
}

TEST_F(AnalysisCommands, CachedAnalysisIsReusedUntilTheListingChanges) {
  vault_.write("a.md", "[[b]]");
  vault_.write("b.md", "back to [[a]]");
  const Json first = cached();
  const std::string stored = cache_text();
  ASSERT_FALSE(stored.empty());
  EXPECT_TRUE(stored.starts_with(R"({"version":3,"root":")" + root() + R"(","file_count":2,"fingerprint":)")) << stored;
  EXPECT_NE(stored.find(R"(,"result":{"root":)"), std::string::npos);
  EXPECT_NE(stored.back(), '\n');
  EXPECT_EQ(Json::parse(stored)["result"], first);

  // Unchanged: the stored result, generatedAt included, and the file untouched.
  const auto stamp = std::filesystem::last_write_time(cache_file());
  EXPECT_EQ(cached(), first);
  EXPECT_EQ(std::filesystem::last_write_time(cache_file()), stamp);

  // A note of another size, a new .txt file, or force: computed afresh and stored again.
  vault_.write("a.md", "[[b]] and more");
  // a.md grows from 5 to 14 bytes; with the 13 of b.md the sum is 27. A changed generatedAt is the
  // sign of a new run, an equal one of a stored reply.
  const Json second = cached();
  EXPECT_NE(second["generatedAt"], first["generatedAt"]);
  EXPECT_EQ(second["summary"]["bytes"], 27);
  EXPECT_EQ(Json::parse(cache_text())["result"], second);
  vault_.write("notes.txt", "listed, not analysed");
  const Json third = cached();
  EXPECT_NE(third["generatedAt"], second["generatedAt"]);
  // The listing behind the cache counts the .txt file, so file_count is 3 while two notes are
  // analysed.
  EXPECT_EQ(third["summary"]["files"], 2);
  EXPECT_EQ(Json::parse(cache_text())["file_count"], 3);
  EXPECT_NE(cached(true)["generatedAt"], third["generatedAt"]);
}

TEST_F(AnalysisCommands, CacheFilesThatDoNotMatchAreRecomputedSilently) {
  vault_.write("a.md", "x");
  const Json first = cached();
  Json entry = Json::parse(cache_text());
  const auto rewrite = [&](const Json& value) {
    std::ofstream(cache_file(), std::ios::binary | std::ios::trunc) << value.dump();
  };

  Json wrong_count = entry;
  wrong_count["file_count"] = 99;
  rewrite(wrong_count);
  EXPECT_EQ(cached(), first);  // the count is not compared

  // Works on a copy of the good entry, so each bad version below differs from it in one place.
  const auto mutate = [&](auto change) {
    Json changed = entry;
    change(changed);
    return changed;
  };
  // Each change must lead to a new run without an error, which the ok() inside cached() would
  // report. A missing file_count spoils the entry even though its value is not compared. The bad
  // entry is written anew on each pass because the run before stores a good one.
  for (const Json& bad : {mutate([](Json& e) { e["version"] = 1; }),
                          mutate([](Json& e) { e["root"] = "/elsewhere"; }),
                          mutate([](Json& e) { e.erase("file_count"); }),
                          mutate([](Json& e) { e["fingerprint"] = 1; }),
                          mutate([](Json& e) { e["fingerprint"] = "123"; }),
                          mutate([](Json& e) { e["result"] = "text"; })}) {
    rewrite(bad);
    const Json again = cached();
    EXPECT_NE(again["generatedAt"], first["generatedAt"]) << bad.dump().substr(0, 60);
  }
  std::ofstream(cache_file(), std::ios::binary | std::ios::trunc) << "{not json";
  EXPECT_NE(cached()["generatedAt"], first["generatedAt"]);
  // The same folder written with a trailing slash is another root text: it misses the cache.
  EXPECT_NE(ok("analyze_vault_cached", {{"root", root() + "/"}})["root"], cached()["root"]);
}

TEST_F(AnalysisCommands, AnUnwritableCacheFolderStillAnswers) {
  vault_.write("a.md", "x");
  // A regular file in this place makes it impossible to create the cache folder. The failed write
  // must not become an error, and the file has to stay.
  vault_.write(".cache", "a file where the folder would go");
  const Json result = cached();
  EXPECT_EQ(result["summary"]["files"], 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(vault_ / ".cache"));
}

// Tries a link at both levels of the cache path: first .cache itself, then the folder inside a
// real .cache. In both cases the analysis answers and the link's target stays empty.
TEST_F(AnalysisCommands, NeverWritesTheCacheThroughALink) {
  vault_.write("a.md", "x");
  TempDir elsewhere;
  std::filesystem::create_symlink(elsewhere.path(), vault_ / ".cache");
  EXPECT_EQ(cached()["summary"]["files"], 1);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));

  std::filesystem::remove(vault_ / ".cache");
  std::filesystem::create_directories(vault_ / ".cache");
  std::filesystem::create_symlink(elsewhere.path(), vault_ / ".cache/brenlo-analysis");
  EXPECT_EQ(cached()["summary"]["files"], 1);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// Another program swaps a folder of the vault with a link to a folder outside it, over and over,
// while the vault is analysed: no reply, answer or error, names a file that only the outside
// folder holds.
TEST_F(AnalysisCommands, AFolderSwappedForALinkNamesNothingBehindIt) {
  TempDir outside;
  // Both names contain only-outside, so one search finds either, whether the walk stops at the top
  // or goes a level deeper.
  outside.write("only-outside.md", "# not the vault's");
  outside.write("deeper/only-outside-too.md", "# nor this");
  vault_.write("a.md", "[[sub/inside]]");
  vault_.write("sub/inside.md", "# mine");
  vault_.write("sub/more/inside-too.md", "# mine");
  std::filesystem::create_symlink(outside.path(), vault_ / "swap");

  std::atomic<bool> done{false};
  // RENAME_EXCHANGE swaps the two names in one step, so sub exists throughout, either as the
  // folder or as the link.
  std::thread swapper([&] {
    const std::string folder = (vault_ / "sub").string();
    const std::string link = (vault_ / "swap").string();
    while (!done.load()) ::syscall(SYS_renameat2, AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  });
  constexpr int kRounds = 400;
  std::string naming_outside;
  for (int round = 0; round < kRounds && naming_outside.empty(); ++round) {
    // Without force a stored reply could be returned and the folder not walked again. call() is
    // used instead of ok() because an error is a valid outcome here, and its text is searched too.
    const auto answer = call("analyze_vault_cached", {{"root", root()}, {"force", true}});
    const std::string text = answer.ok ? answer.value.dump() : answer.error_text();
    if (text.find("only-outside") != std::string::npos) naming_outside = text;
  }
  // The thread uses done and the vault's paths, so it must end before they go. Destroying a
  // joinable std::thread terminates the process, which is why no ASSERT, with its early return,
  // may stand between the thread's start and the join.
  done.store(true);
  swapper.join();
  EXPECT_EQ(naming_outside, "");
}

// 4999 notes and the one in out/ make 5000, which still passes; one-more.txt makes 5001 and is
// refused. The limit thus applies to what is listed, .txt files and excluded folders included, not
// to the notes analysed.
TEST_F(AnalysisCommands, RefusesVaultsOverTheFileLimit) {
  for (int i = 0; i < 4999; ++i) vault_.write("n/" + std::to_string(i) + ".md", "");
  vault_.write("out/excluded-but-listed.md", "");
  EXPECT_EQ(cached()["summary"]["files"], 4999);  // out/ is skipped by the walk, not by the listing
  vault_.write("one-more.txt", "");
  EXPECT_EQ(error("analyze_vault_cached", {{"root", root()}}),
            "参数不合法：资料库 Markdown 文件数 5001 超过上限 5000，不做链接分析");
  EXPECT_TRUE(ok("analyze_vault", {{"root", root()}}).contains("graph"));  // no limit there
}

}  // namespace
}  // namespace brenlo
