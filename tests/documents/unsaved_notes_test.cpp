/*
 * Drives the commands that keep, read, list and drop unsaved note texts, and checks the files they
 * leave in the "unsaved" folder of an isolated home. A text goes in through the bound command
 * under its repository and path, lands in one file of that folder, and is read back through
 * another command. Some tests go around the commands and put a directory or damaged bytes where a
 * note's file belongs. The limits on one text, on the number of notes and on their total size are
 * tested at their exact edges.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "commands/unsaved_notes.h"
#include "support/call_command.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

// home_ is declared before app_, so the isolated home is in place when the context is built and
// outlives it.
class UnsavedNotes : public ::testing::Test {
 protected:
  fs::path folder() const { return home_.app_dir() / "unsaved"; }

  testing::Answer call(const std::string& name, Json payload) {
    return testing::call_bound_command(app_, name, std::move(payload));
  }

  // The base hash is made from the path, so a test can tell that the stored value came back with
  // the right note.
  testing::Answer keep(const std::string& repository, const std::string& path, const std::string& content,
                       bool reopen = true) {
    return call("keep_unsaved_note", {{"repositoryId", repository}, {"path", path}, {"content", content},
                                      {"baseHash", "h-" + path}, {"reopen", reopen}});
  }

  // A note that is not there is a successful answer holding null, not an error.
  Json read(const std::string& repository, const std::string& path) {
    const auto answer = call("read_unsaved_note", {{"repositoryId", repository}, {"path", path}});
    EXPECT_TRUE(answer.ok) << answer.error_text();
    return answer.value;
  }

  // Keeps the order of the command's answer, which is newest first.
  std::vector<std::string> listed_paths() {
    const auto answer = call("list_unsaved_notes", Json::object());
    EXPECT_TRUE(answer.ok) << answer.error_text();
    std::vector<std::string> paths;
    for (const Json& note : answer.value) paths.push_back(note["path"].get<std::string>());
    return paths;
  }

  std::vector<fs::path> files() const {
    // The directory iterator throws if the folder does not exist, so tests call this only after a
    // keep has created it. Its order is unspecified; tests rely on the count or on a single entry.
    return {fs::directory_iterator(folder()), fs::directory_iterator()};
  }

  testing::IsolatedHome home_;
  AppContext app_;
};

TEST_F(UnsavedNotes, AKeptTextComesBackByteForByteUntilReplacedOrDropped) {
  // The explicit length carries the text past the NUL byte, where a plain C string would end. With
  // the four bytes of the emoji the text has 23 bytes, and the reported size counts bytes, not
  // characters.
  const std::string typed = std::string("# 日记\r\nline\n\0nul\n", 19) + "\xF0\x9F\x93\x9D";
  ASSERT_TRUE(keep("repo-1", "/vault/a.md", "first").ok);
  const auto kept = keep("repo-1", "/vault/a.md", typed, false);
  ASSERT_TRUE(kept.ok) << kept.error_text();
  EXPECT_EQ(kept.value["size"], typed.size());

  const Json note = read("repo-1", "/vault/a.md");
  EXPECT_EQ(note["content"], typed);
  EXPECT_EQ(note["base_hash"], "h-/vault/a.md");
  EXPECT_EQ(note["reopen"], false);
  EXPECT_EQ(files().size(), 1u);  // the second keep replaced the first

  // The key is the repository and the path together.
  EXPECT_TRUE(read("repo-2", "/vault/a.md").is_null());
  EXPECT_TRUE(read("repo-1", "/vault/b.md").is_null());

  ASSERT_TRUE(call("drop_unsaved_note", {{"repositoryId", "repo-1"}, {"path", "/vault/a.md"}}).ok);
  EXPECT_TRUE(read("repo-1", "/vault/a.md").is_null());
  EXPECT_TRUE(files().empty());
  // Dropping a note that is already gone succeeds.
  EXPECT_TRUE(call("drop_unsaved_note", {{"repositoryId", "repo-1"}, {"path", "/vault/a.md"}}).ok);
}

TEST_F(UnsavedNotes, NothingIsWrittenBesideTheNote) {
  testing::TempDir vault;
  const fs::path note = vault.write("a.md", "on disk");
  ASSERT_TRUE(keep("repo-1", note.string(), "typed").ok);
  EXPECT_EQ(testing::read_text(note), "on disk");
  // The vault still holds one entry, so no copy or temporary file was put next to the note.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(vault.path()), fs::directory_iterator()).size(), 1u);
  ASSERT_EQ(files().size(), 1u);
  EXPECT_EQ(files()[0].parent_path(), folder());
}

TEST_F(UnsavedNotes, ATextOverTheBoundIsRefusedAndTheEarlierOneStays) {
  ASSERT_TRUE(keep("r", "a.md", "earlier").ok);
  // The bound is inclusive: one byte more is refused, while the last line of this test keeps a
  // text of exactly the largest size.
  const auto refused = keep("r", "a.md", std::string(kMaxUnsavedNoteBytes + 1, 'x'));
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error_text(), "参数不合法：未保存的内容超过 16 MiB，未另存副本");
  EXPECT_EQ(read("r", "a.md")["content"], "earlier");
  EXPECT_TRUE(keep("r", "a.md", std::string(kMaxUnsavedNoteBytes, 'x')).ok);
}

TEST_F(UnsavedNotes, AFailedWriteReportsItAndLeavesNoTemporaryFile) {
  // This first keep also creates the folder, which create_directory below needs as its parent.
  ASSERT_TRUE(keep("r", "other.md", "other").ok);
  // A folder where the note's file would go: the rename over it fails.
  fs::create_directory(unsaved_note_file(folder(), {"r", "a.md"}));
  const auto failed = keep("r", "a.md", "typed");
  ASSERT_FALSE(failed.ok);
  EXPECT_TRUE(failed.error_text().starts_with("内部错误：保存未保存的内容失败：")) << failed.error_text();
  EXPECT_EQ(files().size(), 2u);  // the folder and the other note, nothing half-written
  EXPECT_EQ(read("r", "other.md")["content"], "other");
}

TEST_F(UnsavedNotes, KeepingDropsTheOldestNotesPastTheBounds) {
  // The loop runs to the limit inclusive, so it keeps one note more than may stay.
  for (std::size_t i = 0; i <= kMaxUnsavedNotes; ++i) ASSERT_TRUE(keep("r", std::to_string(i) + ".md", "t").ok);
  auto paths = listed_paths();
  ASSERT_EQ(paths.size(), kMaxUnsavedNotes);
  EXPECT_EQ(paths.front(), std::to_string(kMaxUnsavedNotes) + ".md");
  EXPECT_EQ(paths.back(), "1.md");  // "0.md", the oldest, went

  // Keeping an old note again makes it the newest; the size bound then drops the oldest others:
  // four texts of the largest size fill it, every small one before them included.
  ASSERT_TRUE(keep("r", "1.md", std::string(kMaxUnsavedNoteBytes, 'a')).ok);
  // Together with "1.md" these make four texts of 16 MiB, exactly the 64 MiB total. Even a
  // one-byte note beside them would exceed it, so the small ones have to go.
  for (const char* path : {"big-1.md", "big-2.md", "big-3.md"}) ASSERT_TRUE(keep("r", path, std::string(kMaxUnsavedNoteBytes, 'b')).ok);
  static_assert(4 * kMaxUnsavedNoteBytes == kMaxUnsavedTotalBytes);
  EXPECT_EQ(listed_paths(), (std::vector<std::string>{"big-3.md", "big-2.md", "big-1.md", "1.md"}));
  // One more byte passes the total, and "1.md" is now the oldest.
  ASSERT_TRUE(keep("r", "big-4.md", "x").ok);
  EXPECT_EQ(listed_paths(), (std::vector<std::string>{"big-4.md", "big-3.md", "big-2.md", "big-1.md"}));
}

TEST_F(UnsavedNotes, DamagedFilesAreNeitherListedNorRead) {
  ASSERT_TRUE(keep("r", "good.md", "text").ok);
  const fs::path damaged = unsaved_note_file(folder(), {"r", "damaged.md"});
  // A note's file is one line of JSON followed by the text, whose length must equal "size", here
  // 10.
  const std::string header = R"({"repository_id":"r","path":"damaged.md","kept_at":1,"reopen":true,"size":10,"base_hash":""})";
  // In turn: a text of 5 bytes instead of 10, one of 17, a header without its newline, a header
  // that is not valid JSON, and one that lacks fields.
  for (const std::string& bytes : {header + "\nshort", header + "\n0123456789 longer", header, std::string("{\n"),
                                   std::string(R"({"path":"damaged.md"})") + "\n"}) {
    // The temporary stream truncates the file and closes it at the end of this statement, so the
    // bytes are written out before the read.
    std::ofstream(damaged, std::ios::binary) << bytes;
    EXPECT_TRUE(read("r", "damaged.md").is_null()) << bytes;
    EXPECT_EQ(listed_paths(), std::vector<std::string>{"good.md"}) << bytes;
  }
  // The next keep of the note replaces its damaged file.
  ASSERT_TRUE(keep("r", "damaged.md", "again").ok);
  EXPECT_EQ(read("r", "damaged.md")["content"], "again");
}

}  // namespace
}  // namespace brenlo
