/*
 * Checks the token index that narrows a search to the files that may hold a keyword. The fixture
 * writes files into a temporary repository, lists them as records and asks for candidates, which
 * builds or updates the index file under the cache folder. The tests then look at the candidates
 * and at the decoded index file, so a lookup has to come before the stored index is read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/atomic_file.h"
#include "search/index/token_index.h"
#include "search/index/token_index_file.h"
#include "search/index/tokenizer.h"
#include "support/temp_dir.h"

namespace brenlo::search {
namespace {

using brenlo::testing::TempDir;

// ASCII words are lowercased, and a run of Chinese characters becomes overlapping pairs: four
// characters give three tokens. A single one stands alone. Other letters only separate, so "café"
// leaves "caf" and Cyrillic text gives nothing.
TEST(Tokenizer, AsciiWordsAndCjkPairs) {
  EXPECT_EQ(tokenize("Note中文检索x2"), (std::vector<std::string>{"note", "中文", "文检", "检索", "x2"}));
  EXPECT_EQ(tokenize("café, 中!"), (std::vector<std::string>{"caf", "中"}));
  EXPECT_TRUE(tokenize("!!! привет").empty());
}

class TokenIndex : public ::testing::Test {
 protected:
  // Writes the file and returns the record a listing would hold for it, so that a test can also
  // list files selectively.
  IndexFileRecord add(const std::string& relative, const std::string& content) {
    const auto path = repo.write(relative, content);
    return {path.filename().string(), path.string(), relative};
  }

  // Each call goes through load_or_build_token_index, so it may also rewrite the index file.
  std::vector<std::string> candidates(std::string_view keyword, const std::vector<IndexFileRecord>& listed) {
    std::vector<std::string> paths;
    for (const auto& record : load_or_build_token_index(repo.path() / ".cache", repo.path().string(),
                                                        SearchScope::Markdown, keyword, listed)) {
      paths.push_back(record.relative_path);
    }
    return paths;
  }

  // Needs an index file on disk that decodes, so call candidates first.
  TokenIndexFile stored() {
    std::string text;
    EXPECT_FALSE(read_file(file(), text));
    return *decode_token_index(text);
  }

  std::filesystem::path file() const { return token_index_path(repo.path() / ".cache", SearchScope::Markdown); }

  TempDir repo;
};

TEST_F(TokenIndex, CandidatesHoldEveryKeywordTokenInsideOneOfTheirs) {
  const std::vector<IndexFileRecord> listed = {add("a.md", "the database\nlayer"), add("b.md", "data\n中文检索"),
                                               add("c.md", "base 中")};
  EXPECT_EQ(candidates("datab", listed), std::vector<std::string>{"a.md"});
  // Both "data" and "base" lie inside the one token "database". The other two files hold just one
  // of them each.
  EXPECT_EQ(candidates("data base", listed), (std::vector<std::string>{"a.md"}));
  EXPECT_EQ(candidates("DATA", listed), (std::vector<std::string>{"a.md", "b.md"}));
  // A single character is found within the pair "中文" as well as on its own.
  EXPECT_EQ(candidates("中", listed), (std::vector<std::string>{"b.md", "c.md"}));
  EXPECT_EQ(candidates("文检", listed), std::vector<std::string>{"b.md"});
  EXPECT_TRUE(candidates("zebra", listed).empty());
  EXPECT_EQ(candidates("—!", listed).size(), 3u);  // no tokens: every file
}

TEST_F(TokenIndex, KeepsItsFileInStepWithTheListing) {
  std::vector<IndexFileRecord> listed = {add("a.md", "alpha beta\nalpha"), add("b.md", "gamma")};
  candidates("alpha", listed);
  TokenIndexFile index = stored();
  EXPECT_EQ(index.version, 1u);
  EXPECT_EQ(index.paths, (std::vector<std::string>{"a.md", "b.md"}));
  EXPECT_EQ(index.file_tokens.at("a.md"), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(index.postings.at("alpha"), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(index.postings.at("gamma"), (std::vector<std::uint64_t>{(1ULL << 32) | 1}));

  // Nothing changed: the file is not written again.
  const auto written = std::filesystem::last_write_time(file());
  // The pause lets a second write show as a different modification time.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  candidates("alpha", listed);
  EXPECT_EQ(std::filesystem::last_write_time(file()), written);

  // A deleted file leaves its path-table entry and is dropped once.
  std::filesystem::remove(repo.path() / "a.md");
  listed.erase(listed.begin());
  EXPECT_TRUE(candidates("alpha", listed).empty());
  index = stored();
  // Postings refer to files by their place in the table, so removing the entry of a.md would shift
  // b.md and falsify its postings.
  EXPECT_EQ(index.paths.size(), 2u);
  EXPECT_FALSE(index.stamps.contains("a.md"));
  EXPECT_FALSE(index.postings.contains("alpha"));
  const auto after_delete = std::filesystem::last_write_time(file());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The path left in the table must not be taken for a new deletion, or each lookup would write
  // the file again.
  candidates("gamma", listed);
  EXPECT_EQ(std::filesystem::last_write_time(file()), after_delete);
}

TEST_F(TokenIndex, AnIndexOfAnotherRootIsRebuiltAndUnreadableFilesStayCandidates) {
  const std::vector<IndexFileRecord> listed = {add("a.md", "alpha"), add("bad.md", "alpha \xff")};
  std::filesystem::create_directories(file().parent_path());
  // A well-formed index whose root differs. Had it been used, "alpha" would lead to its path "x".
  ASSERT_FALSE(write_file_atomically(file(), R"({"version":1,"root":"/elsewhere","scope":"markdown","paths":["x"],)"
                                             R"("stamps":{},"file_tokens":{},"postings":{"alpha":[0]}})"));
  // The byte 0xff is not valid UTF-8, so bad.md has no tokens to match; it is offered anyway, so
  // that the index does not hide it from a search.
  EXPECT_EQ(candidates("alpha", listed), (std::vector<std::string>{"a.md", "bad.md"}));
  const TokenIndexFile index = stored();
  EXPECT_EQ(index.root, repo.path().string());
  EXPECT_TRUE(index.stamps.contains("bad.md"));  // seen, not read again until it changes
  EXPECT_FALSE(index.file_tokens.contains("bad.md"));
}

}  // namespace
}  // namespace brenlo::search
