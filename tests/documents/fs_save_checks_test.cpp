// What a save of a note refuses before it writes: a note the user may not write, content longer
// than a read takes, and a file another program changed since the page read it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include "commands/fs.h"
#include "fs_repository.h"
#include "platform/atomic_file.h"

namespace brenlo::save_checks {
namespace {

namespace fs = std::filesystem;

// Prefix of the invalid-argument errors; the tests compare whole messages, so the prefix and the
// path that ends them count too.
const std::string kInvalid = "参数不合法：";

class FsSaveChecks : public testing::RepositoryTest {
 protected:
  // Goes through the read command, so the version is the one a page would hold. The check is an
  // EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
  std::string version_of(const std::string& relative) {
    const auto read = call("read_document", {{"path", at(relative)}});
    EXPECT_TRUE(read.ok) << read.error_text();
    return read.value["version"].get<std::string>();
  }
};

TEST_F(FsSaveChecks, AReadOnlyNoteIsRefusedAndKeepsItsText) {
  write("locked.md", "mine, read-only");
  write("locked.png", "png bytes");
  write("open.md", "writable");
  // A file's mode does not stop a rename over it, which depends on the folder's permissions. The
  // refusal therefore has to come from looking at the file itself.
  ASSERT_EQ(::chmod(at("locked.md").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(at("locked.png").c_str(), 0444), 0);

  const auto locked = call("read_document", {{"path", at("locked.md")}});
  ASSERT_TRUE(locked.ok) << locked.error_text();
  EXPECT_EQ(locked.value["writable"], false);
  EXPECT_EQ(call("read_document", {{"path", at("open.md")}}).value["writable"], true);

  const std::string refusal = kInvalid + "文件为只读，无法保存：";
  struct Case {
    std::string command;
    Json payload;
    std::string error;
  };
  // The second row names the version just read: a matching version does not get past the read-only
  // check. The third shows that binary saves keep the same rule.
  const Case cases[] = {
      {"write_document", {{"path", at("locked.md")}, {"content", "lost?"}}, refusal + at("locked.md")},
      {"write_document",
       {{"path", at("locked.md")}, {"content", "lost?"}, {"expectedVersion", locked.value["version"]}},
       refusal + at("locked.md")},
      {"write_binary_file", {{"path", at("locked.png")}, {"bytes", {1, 2, 3}}}, refusal + at("locked.png")},
  };
  // tree() holds names only, so it reveals leftover files but not changed bytes; the contents are
  // compared separately after the loop.
  const auto before = tree();
  for (const Case& c : cases) {
    const auto answer = call(c.command, c.payload);
    ASSERT_FALSE(answer.ok) << c.payload.dump();
    EXPECT_EQ(answer.error_text(), c.error);
    EXPECT_EQ(tree(), before) << "no temporary file is left";
  }
  EXPECT_EQ(contents(at("locked.md")), "mine, read-only");
  EXPECT_EQ(contents(at("locked.png")), "png bytes");
  struct stat mode {};
  ASSERT_EQ(::stat(at("locked.md").c_str(), &mode), 0);
  // The mask drops the file-type bits and keeps the permission bits, so the refused saves must not
  // have changed the mode either.
  EXPECT_EQ(mode.st_mode & 07777, 0444u);

  // Control case: once the write bit is back, the same path can be saved, so the mode alone caused
  // the refusals.
  ASSERT_EQ(::chmod(at("locked.md").c_str(), 0644), 0);
  EXPECT_TRUE(call("write_document", {{"path", at("locked.md")}, {"content", "now writable"}}).ok);
  EXPECT_EQ(contents(at("locked.md")), "now writable");
}

TEST_F(FsSaveChecks, WhatIsSavedCanBeOpenedAgain) {
  write("big.md", "before");
  // The limit is inclusive: a text of exactly kMaxDocumentBytes is written and read back, and one
  // byte more is refused.
  const std::string at_bound(kMaxDocumentBytes, 'a');
  ASSERT_TRUE(write_document(at("big.md"), at_bound).has_value());
  const auto read = read_document(at("big.md"));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->size, kMaxDocumentBytes);

  const auto over = write_document(at("big.md"), at_bound + "b");
  ASSERT_FALSE(over.has_value());
  // Calling the functions directly gives access to the error kind as well as its message.
  EXPECT_EQ(over.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(over.error().message, "文件超过 64 MB 上限，无法保存：" + at("big.md"));
  // The old length shows that the refused save did not truncate or extend the note; the tree check
  // below shows that it left nothing beside it.
  EXPECT_EQ(fs::file_size(at("big.md")), kMaxDocumentBytes);
  EXPECT_EQ(tree(), std::set<std::string>{"big.md"});

  // The same length on disk is what a read refuses.
  write("bigger.md", at_bound + "b");
  const auto refused = read_document(at("bigger.md"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "文件超过 64 MB 上限，无法打开：" + at("bigger.md"));
}

// What another program does to the note between the page's read and its save, and whether the
// save that names the version read goes on.
struct ForeignChange {
  std::string what;
  // A plain function pointer, so a row can take one of the named helpers or a lambda without
  // captures.
  void (*change)(const fs::path& note);
  bool saved;
  std::string on_disk_after;  // the note's bytes after the save
};

// Changes the existing file in place, unlike the atomic helpers below. The 7 is the byte count of
// the text: one line break and six letters. A failed ASSERT leaves only this helper, not the test
// that called it.
void append_line(const fs::path& note) {
  const int fd = ::open(note.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "\ntheirs", 7), 7);
  ::close(fd);
}

// Both texts are 9 bytes long, so the size alone cannot reveal this change. The helper returns an
// error code, hence ASSERT_FALSE for success.
void rewrite_same_length(const fs::path& note) {
  ASSERT_FALSE(write_file_atomically(note, "lines\nTWO"));
}

// The bytes are written again although they are equal. The save must still go through, so a
// version may not depend on when or by which write the bytes arrived.
void replace_with_same_bytes(const fs::path& note) {
  ASSERT_FALSE(write_file_atomically(note, "lines\ntwo"));
}

// The array holds access time, then modification time: the first is left alone and the second is
// set to 2000000000 seconds after the epoch.
void touch_only(const fs::path& note) {
  const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, note.c_str(), later, 0), 0);
}

void remove_note(const fs::path& note) { ASSERT_TRUE(fs::remove(note)); }

TEST_F(FsSaveChecks, ASaveNamingTheVersionReadNeverReplacesAChangeItHasNotSeen) {
  // Only changed bytes block a save. A deleted note has no text left to lose, so the save creates
  // it again.
  const ForeignChange changes[] = {
      {"nothing", [](const fs::path&) {}, true, "mine"},
      {"a line appended in place", append_line, false, "lines\ntwo\ntheirs"},
      {"rewritten, same length", rewrite_same_length, false, "lines\nTWO"},
      {"replaced by the same bytes", replace_with_same_bytes, true, "mine"},
      {"only its time changed", touch_only, true, "mine"},
      {"deleted", remove_note, true, "mine"},
  };
  for (const ForeignChange& c : changes) {
    // Writes the starting text anew, so a round does not depend on what the previous one left, be
    // it an edit or a deletion.
    const fs::path note = write("note.md", "lines\ntwo");
    const std::string version = version_of("note.md");
    c.change(note);
    // Taken after the foreign change and before the save, so a difference can only come from the
    // save.
    const auto before = tree();
    const auto saved =
        call("write_document", {{"path", at("note.md")}, {"content", "mine"}, {"expectedVersion", version}});
    EXPECT_EQ(saved.ok, c.saved) << c.what << ": " << saved.error_text();
    EXPECT_EQ(contents(note), c.on_disk_after) << c.what;
    if (!c.saved) {
      EXPECT_EQ(saved.error_text(), kInvalid + std::string(kDocumentChangedMessage) + at("note.md")) << c.what;
      EXPECT_EQ(tree(), before) << c.what;
    }
  }
}

TEST_F(FsSaveChecks, TwoWritersOnOneNote) {
  write("shared.md", "start");
  const std::string read_by_a = version_of("shared.md");
  // Both writers start from the version of "start"; A's save makes B's copy stale.
  const std::string read_by_b = read_by_a;

  const auto a = call("write_document", {{"path", at("shared.md")}, {"content", "A's edit"}, {"expectedVersion", read_by_a}});
  ASSERT_TRUE(a.ok) << a.error_text();
  // The returned version equals that of a fresh read, so a writer can save again without reading
  // in between.
  EXPECT_EQ(a.value["version"], version_of("shared.md")) << "the save names what it wrote";

  const auto b = call("write_document", {{"path", at("shared.md")}, {"content", "B's edit"}, {"expectedVersion", read_by_b}});
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(contents(at("shared.md")), "A's edit");

  // A saves again from what it wrote; B, having read A's edit, may then replace it.
  EXPECT_TRUE(call("write_document", {{"path", at("shared.md")}, {"content", "A again"}, {"expectedVersion", a.value["version"]}}).ok);
  // version_of runs while the arguments are built, so B names the version of "A again" and is
  // allowed to replace it.
  EXPECT_TRUE(call("write_document", {{"path", at("shared.md")}, {"content", "B after reading"}, {"expectedVersion", version_of("shared.md")}}).ok);
  EXPECT_EQ(contents(at("shared.md")), "B after reading");
}

TEST_F(FsSaveChecks, AMalformedVersionIsRefusedAndLosesNothing) {
  write("note.md", "kept");
  // Among the rows are a number without a colon, letters in place of the number, 64 characters
  // that are not hex digits, a negative number, and 63 characters where the others have 64.
  const std::vector<std::string> malformed = {
      "", "12", "abc:def", "4:" + std::string(64, 'G'), "-4:" + std::string(64, 'a'), "4:" + std::string(63, 'a')};
  for (const std::string& version : malformed) {
    const auto answer = call("write_document", {{"path", at("note.md")}, {"content", "x"}, {"expectedVersion", version}});
    ASSERT_FALSE(answer.ok) << version;
    EXPECT_EQ(answer.error_text(), kInvalid + "文件版本格式不正确：" + version);
    EXPECT_EQ(contents(at("note.md")), "kept");
  }
}

// The write's last question comes after the new bytes are on disk beside the target: a "no"
// leaves the target and the folder as they were.
TEST(AtomicWrite, AReplacementRefusedAtTheLastStepLeavesTheTargetAsItWas) {
  testing::TempDir folder;
  const fs::path target = folder.write("target.md", "old");
  // Stays 0 if the callback is never called, so the later check for 2 also proves that it ran.
  std::ptrdiff_t entries_when_asked = 0;
  // O_PATH gives a descriptor that only locates the folder, which is enough for calls that take a
  // name relative to it.
  const int dir = ::open(folder.path().c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  // Returning false vetoes the replacement, which the caller sees as operation_canceled.
  const auto error = write_file_atomically_at(dir, "target.md", "new", [&] {
    entries_when_asked = std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator());
    return false;
  });
  ::close(dir);
  EXPECT_EQ(entries_when_asked, 2) << "the new bytes were beside the target when asked";
  EXPECT_EQ(error, std::errc::operation_canceled);
  std::string kept;
  ASSERT_FALSE(read_file(target, kept));
  EXPECT_EQ(kept, "old");
  // Only the target remains, so the new file counted during the callback has been removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace brenlo::save_checks
