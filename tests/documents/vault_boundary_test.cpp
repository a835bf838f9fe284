// What the file commands never do, whatever the arguments or the repository's content: reach a
// file outside the repository through a link or a path cut short by a NUL character, take the
// back end down with a huge note, or show the leftovers of a save that was cut short.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "fs_repository.h"
#include "lib/json.h"
#include "support/child_process.h"
#include "support/language_guard.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

// The id of a process that has ended (and been reaped), so that no process holds it now.
int ended_process_id() {
  const pid_t child = ::fork();
  // The child must leave through _exit: it skips the exit handlers and buffered output inherited
  // from the test process, and keeps the child from running on into the rest of the test.
  if (child == 0) ::_exit(0);
  // Until the parent has waited for it, an ended child stays a zombie and still holds its id.
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

class VaultBoundary : public testing::RepositoryTest {
 protected:
  // Adds the root to the payload and returns the relative paths in reply order, so comparing the
  // result with a vector checks the order as well as the names.
  std::vector<std::string> listed(const std::string& command, Json payload) {
    payload["root"] = root();
    const auto answer = call(command, std::move(payload));
    EXPECT_TRUE(answer.ok) << command << ": " << answer.error_text();
    std::vector<std::string> paths;
    for (const Json& entry : answer.value["entries"]) paths.push_back(entry["relative_path"].get<std::string>());
    return paths;
  }

  // A second temporary folder beside the repository, so a link to it leaves the root.
  testing::TempDir outside_;
};

TEST_F(VaultBoundary, APathHoldingNulIsRefusedBeforeTheSystemCutsItShort) {
  write("a.md", "kept");
  // Built by count, because a plain "\0" literal would convert to an empty string.
  const std::string nul(1, '\0');
  const std::string refused = "参数不合法：路径中包含空字符";
  // The whole string and the part before the NUL differ: "note.sh", NUL, ".md" ends in ".md", yet
  // a system call taking a C string would stop at "note.sh".
  const std::pair<std::string, Json> cases[] = {
      {"write_document", {{"path", at("note.sh") + nul + ".md"}, {"content", "echo"}}},
      {"read_document", {{"path", at("a.md") + nul + "/../../x.md"}}},
      {"delete_document", {{"path", at("a.md") + nul + "/../b.md"}}},
      {"rename_path", {{"path", at("a.md") + nul + ".md"}, {"newName", "b.md"}}},
      {"create_document", {{"dir", root() + nul + "/sub"}, {"name", "n"}}},
      {"create_directory", {{"dir", root() + nul + "/sub"}, {"name", "d"}}},
      {"write_binary_file", {{"path", at("x.sh") + nul + ".png"}, {"bytes", Json::array()}}},
      {"list_markdown_files", {{"root", root() + nul + "/../.."}}},
      {"list_files_by_type", {{"root", root() + nul}, {"extensions", Json::array()}}},
      {"analyze_note", {{"path", at("a.md") + nul + ".md"}}},
      {"analyze_vault", {{"root", root() + nul}}},
  };
  const auto before = tree();
  for (const auto& [command, payload] : cases) {
    const auto answer = call(command, payload);
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.error_text(), refused) << command;
    // Compared after each command, so a stray or missing file is blamed on the command that caused
    // it.
    EXPECT_EQ(tree(), before) << command;
  }
  // The tree holds names only, so a changed text needs this check of its own.
  EXPECT_EQ(contents(at("a.md")), "kept");
}

TEST_F(VaultBoundary, LinksLeavingTheRootAreNeitherListedNorMeasured) {
  outside_.write("secret.md", "the secret of someone else");
  // The folder's link is named like a note too, so the extension alone cannot rule it out.
  fs::create_directories(outside_ / "folder.md");
  write("real.md", "mine");
  fs::create_symlink(outside_ / "secret.md", at("leak.md"));
  fs::create_symlink(outside_ / "folder.md", at("outdir.md"));
  fs::create_symlink(at("real.md"), at("inner.md"));
  // Resolved from the root: ".." is the parent folder, which both temporary folders must share for
  // this link to reach the file.
  fs::create_symlink("../" + outside_.path().filename().string() + "/secret.md", at("relative.md"));

  const std::vector<std::string> inside{"inner.md", "real.md"};
  EXPECT_EQ(listed("list_markdown_files", Json::object()), inside);
  EXPECT_EQ(listed("list_files_by_type", {{"extensions", {"md"}}}), inside);
  EXPECT_EQ(listed("list_files_by_type", {{"extensions", Json::array()}}), inside);

  const auto answer = call("list_markdown_files", {{"root", root()}});
  EXPECT_EQ(answer.value["total"], 2);
  // Entry 0 is inner.md; "mine" has 4 bytes, whereas the link's own size would be the length of
  // its target path.
  EXPECT_EQ(answer.value["entries"][0]["size"], 4) << "a link inside the root shows its target's size";

  const auto graph = call("analyze_vault", {{"root", root()}});
  ASSERT_TRUE(graph.ok) << graph.error_text();
  // The word is in both the outside file's name and its text, so one search of the whole reply
  // covers both.
  EXPECT_EQ(graph.value.dump().find("secret"), std::string::npos);
}

TEST_F(VaultBoundary, ANoteOverTheCapIsRefusedByItsSizeInEitherLanguage) {
  const fs::path huge = write("huge.md", "");
  // One byte over the cap: 64 * 1048576 + 1 = 67108865.
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>((64 << 20) + 1)), 0);  // sparse: costs no disk
  write("small.md", "fine");
  // This part stays the same in both languages; only the prefix before it changes.
  const std::string detail = "文件超过 64 MB 上限，无法打开：" + at("huge.md");
  EXPECT_EQ(call("read_document", {{"path", at("huge.md")}}).error_text(), "文档超出解析限制：" + detail);
  {
    LanguageGuard english(true);
    EXPECT_EQ(call("read_document", {{"path", at("huge.md")}}).error_text(),
              "Document exceeds parsing limits: " + detail);
  }
  EXPECT_EQ(call("read_document", {{"path", at("small.md")}}).value["content"], "fine");
}

TEST_F(VaultBoundary, TemporaryFilesOfSavesAreNeverListedAndThoseOfEndedProcessesAreSweptAtStart) {
  const std::string dead = std::to_string(ended_process_id());
  const std::string alive = std::to_string(::getpid());
  write("note.md", "saved");
  write("note.md.tmp-" + dead + "-0", "cut short");
  write("sub/deep.md.tmp-" + dead + "-12", "cut short");
  write("other.md.tmp-" + alive + "-3", "being written");
  // Has ".tmp-" but no process id and counter after it, so it counts as an ordinary file.
  write("notes.tmp-backup", "not ours");
  fs::create_symlink(outside_.write("kept.md.tmp-" + dead + "-1", "elsewhere"), at("link.md.tmp-" + dead + "-2"));

  // Listed before the program below runs, while the leftovers are still on disk: they are hidden
  // here, not yet removed.
  EXPECT_EQ(listed("list_files_by_type", {{"extensions", Json::array()}}),
            (std::vector<std::string>{"note.md", "notes.tmp-backup"}));

  const auto run = testing::run_program({(testing::build_dir() / "brenlo-ipc").string()},
                                        R"({"cmd":"ping"})"
                                        "\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // A link is no file of a save: neither it nor what it leads to is touched.
  EXPECT_TRUE(fs::is_symlink(at("link.md.tmp-" + dead + "-2")));
  EXPECT_TRUE(fs::exists(outside_ / ("kept.md.tmp-" + dead + "-1")));
  // Removed by hand so that the tree below shows only what the sweep left.
  fs::remove(at("link.md.tmp-" + dead + "-2"));
  // The temporary file with this test's own id stays because that process is still running, and
  // "sub/" stays although its only file was swept.
  EXPECT_EQ(tree(), (std::set<std::string>{"note.md", "notes.tmp-backup", "other.md.tmp-" + alive + "-3", "sub/"}));
}

}  // namespace
}  // namespace brenlo
