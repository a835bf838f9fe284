// The guarded file lister on a repository configured as the offline root.
#include "path_guard/file_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <array>
#include <regex>

#include "config/app_config.h"
#include "lib/app_error.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;
using testing::IsolatedHome;
using testing::TempDir;

// Runs list_files_under on real files in a temporary repository and compares the entries it
// returns. The fixture saves that folder as the offline root and readies the path guard, so that
// list may walk it; each test then writes its own files or links. Extensions match without regard
// to case, dot names and ignored names drop out, and entries come sorted by relative path, so the
// expected lists are in byte order. Some tests need a file system with case-sensitive names that
// accepts any name bytes.
constexpr std::array<std::string_view, 5> kMarkdown = {"md", "markdown", "mdown", "mkd", "txt"};

std::vector<std::string> relative_paths(const FileListing& listing) {
  std::vector<std::string> paths;
  for (const FileEntry& entry : listing.entries) paths.push_back(entry.relative_path);
  return paths;
}

class FileListingTest : public ::testing::Test {
 protected:
  // list_files_under takes no guard state, so this readies the one shared by the process. Without
  // the saved root and the ready mark, repo_ would be refused just as the folder elsewhere is in
  // the last test.
  void SetUp() override {
    AppConfig config;
    config.offline.root_path = repo_.path().string();
    ASSERT_TRUE(save_app_config(config));
    mark_path_guard_app_ready(configured_repository_roots);
  }
  // Leaving out an argument is itself a case: no ignore value means the default ignored names,
  // while an empty list ignores none; no limit keeps every match.
  Result<FileListing> list(const std::optional<std::vector<std::string>>& ignore = std::nullopt,
                           std::optional<std::uint64_t> limit = std::nullopt, ExtensionList extensions = kMarkdown) {
    return list_files_under(repo_.path().string(), ignore, limit, extensions);
  }

  IsolatedHome home_;
  TempDir repo_;
};

TEST_F(FileListingTest, ListsMatchingFilesSortedByteByByteAndSkipsHiddenAndIgnoredNames) {
  for (const char* file : {"b.md", "B.MD", "sub/c.Markdown", "sub/inner/d.txt", "image.png", "README", ".hidden.md",
                           ".git/x.md", ".dot/y.md", "node_modules/z.md", "target/t.md", "dist/d.md", ".cache/c.md",
                           "sub/.secret/s.md", "ä.MD"}) {
    repo_.write(file, "content");
  }
  // Both links lead to the folder sub. linked-folder has no extension and drops out;
  // linked-folder.md passes by its own name, yet nothing beneath it may appear a second time.
  fs::create_symlink(repo_ / "sub", repo_ / "linked-folder");
  fs::create_symlink(repo_ / "sub", repo_ / "linked-folder.md");

  const auto listing = list();
  ASSERT_TRUE(listing) << render_app_error(listing.error());
  // Bytes decide the order: B is 0x42, b is 0x62 and ä starts with 0xC3, so it comes last.
  EXPECT_EQ(relative_paths(*listing),
            (std::vector<std::string>{"B.MD", "b.md", "linked-folder.md", "sub/c.Markdown", "sub/inner/d.txt", "ä.MD"}))
      << "links to folders are listed as files, never entered";
  EXPECT_EQ(listing->total, 6u);
  EXPECT_FALSE(listing->truncated);

  const auto everything = list(std::vector<std::string>{});
  ASSERT_TRUE(everything);
  EXPECT_EQ(everything->total, 9u) << "an empty ignore list opens node_modules, target and dist, not dot folders";

  // Ignored names match folders and files, and exactly: b.md goes but B.MD stays. linked-folder.md
  // stays too, since its own name counts and not that of its target sub.
  const auto custom = list(std::vector<std::string>{"sub", "b.md"});
  ASSERT_TRUE(custom);
  EXPECT_EQ(relative_paths(*custom), (std::vector<std::string>{"B.MD", "dist/d.md", "linked-folder.md", "node_modules/z.md", "target/t.md", "ä.MD"}))
      << "a given ignore list replaces the default one";
}

TEST_F(FileListingTest, EntriesCarryTheCallersRootSizeAndTime) {
  const fs::path file = repo_.write("notes/一.md", "12345");
  const timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimes(file.c_str(), times), 0);
  // A time before 1970 must be reported as null, whereas 1700000000 above is written as 2023-11-14
  // 22:13:20 UTC.
  const timeval old_times[2] = {{-100, 0}, {-100, 0}};
  ASSERT_EQ(::utimes(repo_.write("old.md", "").c_str(), old_times), 0);

  // Blanks around the root are trimmed, but the closing slash is kept in the reported root and not
  // doubled in the entry paths.
  const std::string root = "  " + repo_.path().string() + "/ ";
  const auto listing = list_files_under(root, std::nullopt, std::nullopt, kMarkdown);
  ASSERT_TRUE(listing) << render_app_error(listing.error());
  EXPECT_EQ(listing->root, repo_.path().string() + "/");
  EXPECT_EQ(to_json(*listing).dump(),
            R"({"root":")" + repo_.path().string() + R"(/","entries":[)"
            R"({"name":"一.md","path":")" + repo_.path().string() + R"(/notes/一.md","relative_path":"notes/一.md",)"
            R"("size":5,"modified_at":"2023-11-14 22:13:20 UTC"},)"
            R"({"name":"old.md","path":")" + repo_.path().string() + R"(/old.md","relative_path":"old.md",)"
            R"("size":0,"modified_at":null}],"truncated":false,"total":2})");
}

TEST_F(FileListingTest, KeepsAtMostTheLimitButCountsEveryMatch) {
  for (int i = 0; i < 25; ++i) repo_.write(std::to_string(i) + ".md", "x");
  // A limit of 0 means no limit, like nullopt. With 25 matches, a limit of 25 keeps them all and
  // is not truncated, while 10 keeps ten and is.
  const struct {
    std::optional<std::uint64_t> limit;
    std::size_t kept;
  } cases[] = {{10, 10}, {25, 25}, {0, 25}, {std::nullopt, 25}, {1, 1}};
  for (const auto& c : cases) {
    const auto listing = list(std::nullopt, c.limit);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->entries.size(), c.kept);
    EXPECT_EQ(listing->total, 25u);
    EXPECT_EQ(listing->truncated, c.kept < 25);
    EXPECT_TRUE(std::is_sorted(listing->entries.begin(), listing->entries.end(),
                               [](const FileEntry& a, const FileEntry& b) { return a.relative_path < b.relative_path; }));
  }
  EXPECT_EQ(list(std::nullopt, std::nullopt, {})->total, 0u) << "an empty extension list lists nothing";
}

TEST_F(FileListingTest, NamesThatAreNotUtf8AreListedAsTextWithTheirMetadata) {
  // The bytes 0xFF and 0xFE cannot occur in UTF-8, so each becomes one U+FFFD in the listed text.
  repo_.write("bad-\xFF.md", "x");
  repo_.write("folder-\xFE/inner.md", "xy");
  const auto listing = list();
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->entries.size(), 2u);
  EXPECT_EQ(listing->entries[0].name, "bad-\uFFFD.md");
  EXPECT_EQ(listing->entries[0].relative_path, "bad-\uFFFD.md");
  EXPECT_EQ(listing->entries[1].name, "inner.md");
  EXPECT_EQ(listing->entries[1].relative_path, "folder-\uFFFD/inner.md");
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(listing->entries[i].size, i + 1) << "the metadata is read from the name on disk, not its text form";
    EXPECT_TRUE(listing->entries[i].modified_at);
  }
}

TEST_F(FileListingTest, ANamesOnlyListingHasTheSameEntriesWithoutMetadata) {
  repo_.write("b/一.md", "12345");
  repo_.write("a.md", "x");
  repo_.write("skip.png", "x");
  const auto full = list();
  const auto names = list_files_under(repo_.path().string(), std::nullopt, std::nullopt, kMarkdown,
                                      ListedDetails::NamesOnly);
  ASSERT_TRUE(full && names);
  EXPECT_EQ(relative_paths(*names), (std::vector<std::string>{"a.md", "b/一.md"}));
  ASSERT_EQ(names->entries.size(), full->entries.size());
  for (std::size_t i = 0; i < names->entries.size(); ++i) {
    EXPECT_EQ(names->entries[i].path, full->entries[i].path);
    EXPECT_EQ(names->entries[i].name, full->entries[i].name);
    EXPECT_EQ(names->entries[i].size, 0u);
    EXPECT_FALSE(names->entries[i].modified_at.has_value());
  }
  EXPECT_EQ(names->total, 2u);
}

TEST_F(FileListingTest, EveryEntryOfALargeTreeCarriesItsOwnSize) {
  // Enough files for the metadata to be read by several threads; each size is unique to its file.
  constexpr std::size_t kFiles = 3000;
  // The name is the number and the content is that many bytes: 0.md is empty and sits in the root,
  // 4 becomes sub4/4.md with four bytes. A size handed to the wrong entry therefore shows up.
  for (std::size_t i = 0; i < kFiles; ++i) {
    repo_.write((i % 3 == 0 ? "" : "sub" + std::to_string(i % 7) + "/") + std::to_string(i) + ".md",
                std::string(i, 'x'));
  }
  const auto listing = list();
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->entries.size(), kFiles);
  for (const FileEntry& entry : listing->entries) {
    EXPECT_EQ(std::to_string(entry.size) + ".md", entry.name) << entry.relative_path;
    EXPECT_TRUE(entry.modified_at) << entry.relative_path;
    EXPECT_EQ(entry.path, repo_.path().string() + "/" + entry.relative_path);
  }
}

TEST_F(FileListingTest, FileLinksAreListedWithTheirTargetsMetadataAndBrokenOnesWithoutAny) {
  repo_.write("target.txt", "12345");
  fs::create_symlink(repo_ / "target.txt", repo_ / "link.md");
  fs::create_symlink(repo_ / "missing.txt", repo_ / "broken.md");
  // Asking for md alone keeps target.txt out of the list and shows that link.md is matched by its
  // own name, not by the .txt it leads to.
  const auto listing = list(std::nullopt, std::nullopt, std::array<std::string_view, 1>{"md"});
  ASSERT_TRUE(listing);
  ASSERT_EQ(relative_paths(*listing), (std::vector<std::string>{"broken.md", "link.md"}));
  EXPECT_EQ(listing->entries[0].size, 0u);
  EXPECT_FALSE(listing->entries[0].modified_at);
  EXPECT_EQ(listing->entries[1].size, 5u);
  EXPECT_TRUE(listing->entries[1].modified_at);
}

// A link that leads nowhere is listed only when where it would lead lies inside the root: one that
// names a missing file outside would show the user a note that is no note of the vault.
TEST_F(FileListingTest, ALinkLeadingNowhereIsListedOnlyWhenItWouldLeadInside) {
  TempDir outside;
  repo_.write("sub/kept.txt", "x");
  fs::create_symlink("sub/missing.txt", repo_ / "inside-relative.md");
  // gone does not exist, so the system cannot follow this path; the .. has to be worked out by
  // name, giving sub/missing.txt inside the root.
  fs::create_symlink(repo_ / "gone" / ".." / "sub" / "missing.txt", repo_ / "inside-absolute.md");
  fs::create_symlink("inside-relative.md", repo_ / "inside-chain.md");
  fs::create_symlink(outside / "missing.txt", repo_ / "outside-absolute.md");
  // A relative target starts from the link's own folder, so two steps up from sub reach the parent
  // of repo_, where outside is expected to lie as well.
  fs::create_symlink("../../" + outside.path().filename().string() + "/missing.txt", repo_ / "sub" / "outside-up.md");
  fs::create_symlink(outside.path(), repo_ / "out");
  // By its text this target lies inside the root; it leads out because out is itself a link to
  // outside.
  fs::create_symlink("out/missing.txt", repo_ / "outside-through-a-link.md");
  fs::create_symlink("outside-absolute.md", repo_ / "outside-chain.md");
  const auto listing = list(std::nullopt, std::nullopt, std::array<std::string_view, 1>{"md"});
  ASSERT_TRUE(listing);
  EXPECT_EQ(relative_paths(*listing),
            (std::vector<std::string>{"inside-absolute.md", "inside-chain.md", "inside-relative.md"}));
}

TEST_F(FileListingTest, RefusesRootsThatAreNotAllowedFolders) {
  repo_.write("file.md", "x");
  TempDir elsewhere;
  EXPECT_EQ(render_app_error(list_files_under((repo_ / "file.md").string(), std::nullopt, std::nullopt, kMarkdown).error()),
            "参数不合法：目录不存在：" + (repo_ / "file.md").string());
  // Collapsing missing/.. by text would give repo_ itself, but a .. behind a folder that does not
  // exist is refused.
  EXPECT_EQ(render_app_error(list_files_under(repo_.path().string() + "/missing/..", std::nullopt, std::nullopt, kMarkdown).error()),
            "参数不合法：路径无法解析到已存在的目录");
  EXPECT_EQ(render_app_error(list_files_under(elsewhere.path().string(), std::nullopt, std::nullopt, kMarkdown).error()),
            "参数不合法：路径不在当前仓库目录内，或未经用户显式选择");
}

}  // namespace
}  // namespace brenlo
