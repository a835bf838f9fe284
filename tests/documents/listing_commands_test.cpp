/*
 * Fills a temporary repository with small files and checks what the three listing commands return
 * for it. The fixture makes that folder the configured root, and the requests go through call() as
 * JSON, so argument handling, the folder walk and the path guard are tested together. Results are
 * compared as ordered lists of relative paths, which pins the sorting along with the selection.
 * Hidden entries stay out throughout, whereas the build folders are skipped only by a default that
 * the caller can replace.
 */
#include <gtest/gtest.h>

#include "fs_repository.h"

namespace brenlo {
namespace {

class ListingCommands : public testing::RepositoryTest {
 protected:
  // Keeps the order of the answer, so comparing with a vector checks the sorting too.
  std::vector<std::string> relative_paths(const Json& listing) {
    std::vector<std::string> out;
    for (const Json& entry : listing["entries"]) out.push_back(entry["relative_path"].get<std::string>());
    return out;
  }
};

TEST_F(ListingCommands, NotesAreSortedByteByByteWithTheirDetails) {
  // Eight of these are expected back. The others have another extension or none, are hidden, or
  // lie in a hidden or build folder.
  for (const char* file : {"ab.md", "a/b.md", "Z.MD", "a.md", "c.markdown", "d.mdown", "e.mkd", "f.txt",
                           "map.km", "photo.png", "README", ".hidden.md", ".git/x.md", ".cache/y.md",
                           "node_modules/n.md", "target/t.md", "dist/d.md"}) {
    write(file, "note");
  }
  // The spaces around the root are trimmed, and the answer names the root without them.
  const auto answer = call("list_markdown_files", {{"root", " " + root() + " "}});
  ASSERT_TRUE(answer.ok) << answer.error_text();
  EXPECT_EQ(answer.value["root"], root());
  // Bytes decide, not letters or folders: "Z" (0x5A) sorts before "a" (0x61), and "a.md" before
  // "a/b.md" because "." (0x2E) is lower than "/" (0x2F).
  EXPECT_EQ(relative_paths(answer.value), (std::vector<std::string>{"Z.MD", "a.md", "a/b.md", "ab.md",
                                                                     "c.markdown", "d.mdown", "e.mkd", "f.txt"}));
  EXPECT_EQ(answer.value["truncated"], false);
  EXPECT_EQ(answer.value["total"], 8);
  const Json& nested = answer.value["entries"][2];
  EXPECT_EQ(nested["name"], "b.md");
  EXPECT_EQ(nested["path"], at("a/b.md"));
  EXPECT_EQ(nested["size"], 4);
  EXPECT_TRUE(nested["modified_at"].is_string());
  // The expected keys are not in alphabetical order, so this pins the order in which they are
  // emitted as well as their names.
  EXPECT_EQ(std::vector<std::string>({"name", "path", "relative_path", "size", "modified_at"}),
            [&] {
              std::vector<std::string> keys;
              for (const auto& item : nested.items()) keys.push_back(item.key());
              return keys;
            }());
}

TEST_F(ListingCommands, AnEmptyIgnoreListWalksBuildFoldersButNeverHiddenOnes) {
  for (const char* file : {"node_modules/n.km", "target/t.km", "dist/d.km", ".git/g.km", ".cache/c.km", "m.km",
                           "note.md"}) {
    write(file, "{}");
  }
  // A null argument counts as not given, so the default ignore list applies.
  const auto defaults = call("list_km_files", {{"root", root()}, {"ignore", nullptr}, {"limit", nullptr}});
  ASSERT_TRUE(defaults.ok) << defaults.error_text();
  EXPECT_EQ(relative_paths(defaults.value), std::vector<std::string>{"m.km"});

  // An empty array replaces the defaults and brings the three build folders back, but .git and
  // .cache stay out.
  const auto none = call("list_km_files", {{"root", root()}, {"ignore", Json::array()}});
  ASSERT_TRUE(none.ok) << none.error_text();
  EXPECT_EQ(relative_paths(none.value), (std::vector<std::string>{"dist/d.km", "m.km", "node_modules/n.km",
                                                                   "target/t.km"}));

  // A list of one's own also replaces the defaults and does not add to them, so node_modules and
  // target are walked. Its entries match file names as well as folder names.
  const auto own = call("list_km_files", {{"root", root()}, {"ignore", {"m.km", "dist"}}});
  ASSERT_TRUE(own.ok) << own.error_text();
  EXPECT_EQ(relative_paths(own.value), (std::vector<std::string>{"node_modules/n.km", "target/t.km"}));
}

TEST_F(ListingCommands, TheLimitKeepsTheFirstFilesAndCountsThemAll) {
  for (int i = 0; i < 25; ++i) write("n" + std::to_string(i) + ".md", "x");
  const auto answer = call("list_markdown_files", {{"root", root()}, {"limit", 10}});
  ASSERT_TRUE(answer.ok) << answer.error_text();
  EXPECT_EQ(answer.value["entries"].size(), 10u);
  EXPECT_EQ(answer.value["truncated"], true);
  // Counted before the cut: 25 files match and 10 are returned.
  EXPECT_EQ(answer.value["total"], 25);
  const auto paths = relative_paths(answer.value);
  // Order is by string, not by number: "n10.md" comes before "n2.md".
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
}

TEST_F(ListingCommands, FilesByTypeMatchExtensionsInAnyCaseAndLeaveOutEmptyFilesButCountThem) {
  write("a.pdf", "%PDF");
  write("sub/b.DOCX", "PK");
  write("empty.pdf", "");
  write("c.txt", "text");
  write("README", "read me");
  write("blank", "");
  write("node_modules/d.pdf", "%PDF");

  // Empty files are left out of the entries, while total counts every file the walk matched.
  const struct {
    // Extensions are given without a dot, so ".pdf" matches nothing. For PDF and Docx the total is
    // 3 against two entries, since empty.pdf is counted but not listed. With no extensions the
    // total is 6, adding c.txt, README and blank; the file in node_modules is not counted, as the
    // walk never reaches it.
    Json extensions;
    std::vector<std::string> expected;
    int total;
  } cases[] = {
      {{"PDF", "Docx"}, {"a.pdf", "sub/b.DOCX"}, 3},
      {{".pdf"}, {}, 0},
      {{"txt"}, {"c.txt"}, 1},
      {Json::array(), {"README", "a.pdf", "c.txt", "sub/b.DOCX"}, 6},  // no extension: every file
  };
  for (const auto& c : cases) {
    const auto answer = call("list_files_by_type", {{"root", root()}, {"extensions", c.extensions}});
    ASSERT_TRUE(answer.ok) << answer.error_text();
    EXPECT_EQ(relative_paths(answer.value), c.expected) << c.extensions.dump();
    EXPECT_EQ(answer.value["total"], c.total) << c.extensions.dump();
    EXPECT_EQ(answer.value["truncated"], false);
  }
}

TEST_F(ListingCommands, TheRootMustBeAnAllowedFolder) {
  write("file.md", "x");
  testing::TempDir outside;
  // A file given as root gets the same message as a missing folder. The outside folder does exist,
  // so its refusal comes from the path guard and not from a failed lookup.
  const std::pair<std::string, std::string> cases[] = {
      {at("file.md"), "参数不合法：目录不存在：" + at("file.md")},
      {at("missing"), "参数不合法：目录不存在：" + at("missing")},
      {outside.path().string(), "参数不合法：路径不在当前仓库目录内，或未经用户显式选择"},
      {"relative", "参数不合法：必须使用绝对路径"},
  };
  for (const auto& [root_arg, error] : cases) {
    for (const std::string command : {"list_markdown_files", "list_km_files"}) {
      const auto answer = call(command, {{"root", root_arg}});
      ASSERT_FALSE(answer.ok) << command << " " << root_arg;
      EXPECT_EQ(answer.error_text(), error) << command;
    }
    // Called apart from the other two because it takes an extensions argument; the root errors
    // must still be the same.
    const auto by_type = call("list_files_by_type", {{"root", root_arg}, {"extensions", {"md"}}});
    ASSERT_FALSE(by_type.ok) << root_arg;
    EXPECT_EQ(by_type.error_text(), error);
  }
}

}  // namespace
}  // namespace brenlo
