// The path guard against a fresh guard state per test: a configured repository, folders outside
// it, symbolic links, grants and the sensitive-name lists.
#include "path_guard/path_guard.h"

#include <gtest/gtest.h>

#include <array>

#include "config/app_config.h"
#include "lib/app_error.h"
#include "lib/json.h"
#include "path_guard/guard_state.h"
#include "platform/file_system.h"
#include "support/child_process.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;
using testing::IsolatedHome;
using testing::TempDir;

// Judges paths with a PathGuardState owned by the fixture, so grants made in one test do not reach
// the next. Setup builds a repository and a folder outside it, links them, saves the repository as
// the offline root and marks the state ready. Paths inside then pass by the configured roots, and
// paths elsewhere need grant_user_path first. Most outcomes are compared as text, either the
// resolved path or the rendered refusal. The last two tests call resolve_existing_path and
// validate_repository_root, which take no state.
constexpr std::array<std::string_view, 2> kNotes = {"md", "txt"};

// Puts success and refusal into one string for the tables. The resolved path is part of it, so a
// path that is allowed but resolves to the wrong place fails too.
std::string outcome(const Result<fs::path>& result) {
  return result ? "ok " + result->string() : render_app_error(result.error());
}

class PathGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.write("note.md", "# n");
    repo_.write("sub/deep.md", "d");
    repo_.write(".env", "K=V");
    repo_.write("cert.key", "k");
    repo_.write("image.png", "p");
    repo_.write("README", "r");
    outside_.write("doc.md", "o");
    outside_.write("dev/x.md", "x");
    outside_.write("picked/a.md", "a");
    outside_.write("picked/.env", "e");
    // The odd capitals here and in tool.EXE show that sensitive names and extensions are compared
    // without regard to case.
    outside_.write("picked/id_RSA", "r");
    outside_.write("picked/tool.EXE", "t");
    fs::create_symlink(repo_ / "note.md", repo_ / "link.md");
    // A path such as out/doc.md looks as if it were in the repository but resolves to outside_, so
    // it has to be judged by where it leads.
    fs::create_symlink(outside_.path(), repo_ / "out");
    AppConfig config;
    config.offline.root_path = repo_.path().string();
    ASSERT_TRUE(save_app_config(config));
    mark_app_ready(state_, configured_repository_roots);
  }

  // An empty extension list sets no limit on the file type here, so README passes the type check.
  // In list_files_under the same empty list matches nothing.
  std::string check(const std::string& path, PathAccess kind, ExtensionList extensions = {}) {
    return outcome(ensure_path_allowed(state_, path, kind, extensions));
  }
  std::string r(const std::string& relative) const { return (repo_ / relative).string(); }
  std::string o(const std::string& relative) const { return (outside_ / relative).string(); }

  IsolatedHome home_;
  TempDir repo_;
  TempDir outside_;
  PathGuardState state_;
};

// Several rows break two rules at once, and the expected message shows which is checked first.
// Writing link.md with only png allowed reports the link, not the extension; tool.EXE with kNotes
// reports the type not being allowed, not the sensitive list; Program Files/new.md, which has no
// grant, reports the system folder, not the missing grant.
TEST_F(PathGuard, ChecksEachStepInOrder) {
  ASSERT_TRUE(grant_user_path(state_, o("picked"), {PathAccess::Read, PathAccess::Write}));
  // This grant covers the Read tried on dev/x.md, which is refused all the same: a grant does not
  // open a folder with a system name. Nor does the one on picked open .env or id_RSA.
  ASSERT_TRUE(grant_user_path(state_, o("dev"), {PathAccess::Read}));
  const std::string not_in_repo = "参数不合法：路径不在当前仓库目录内，或未经用户显式选择";
  const struct {
    std::string path;
    PathAccess kind;
    ExtensionList extensions;
    std::string expected;
  } cases[] = {
      {" \t\u3000", PathAccess::Read, {}, "参数不合法：文件路径为空"},
      {"notes/a.md", PathAccess::Read, {}, "参数不合法：必须使用绝对路径"},
      {r("missing/../x.md"), PathAccess::Write, {}, "参数不合法：路径无法解析到已存在的目录"},
      {r("note.md"), PathAccess::Read, kNotes, "ok " + r("note.md")},
      {"  " + r("note.md") + " ", PathAccess::Read, {}, "ok " + r("note.md")},
      {r("sub/../new.md"), PathAccess::Write, kNotes, "ok " + r("new.md")},
      {r("sub/new/newer.md"), PathAccess::Write, kNotes, "ok " + r("sub/new/newer.md")},
      {r("image.png"), PathAccess::Read, kNotes, "参数不合法：不允许的文件类型：.png"},
      {r("README"), PathAccess::Read, kNotes, "参数不合法：不允许的文件类型：."},
      {r("link.md"), PathAccess::Read, kNotes, "ok " + r("note.md")},
      {r("link.md"), PathAccess::Write, kNotes, "参数不合法：不允许通过符号链接写入或删除"},
      {r("link.md"), PathAccess::Delete, {}, "参数不合法：不允许通过符号链接写入或删除"},
      {r("link.md") + "/", PathAccess::Rename, {}, "参数不合法：不允许通过符号链接写入或删除"},
      {r("link.md"), PathAccess::Write, std::array<std::string_view, 1>{"png"},
       "参数不合法：不允许通过符号链接写入或删除"},
      {r(".env"), PathAccess::Read, {}, "ok " + r(".env")},
      {r("cert.key"), PathAccess::Read, {}, "ok " + r("cert.key")},
      {r(".env"), PathAccess::Upload, {}, "参数不合法：不允许访问该敏感文件"},
      {r("cert.key"), PathAccess::Upload, {}, "参数不合法：不允许访问 .key 类型的文件"},
      {r("note.md"), PathAccess::Upload, {}, "ok " + r("note.md")},
      {r("out/doc.md"), PathAccess::Read, {}, not_in_repo},
      {o("doc.md"), PathAccess::Read, {}, not_in_repo},
      {o("picked/a.md"), PathAccess::Write, kNotes, "ok " + o("picked/a.md")},
      {o("picked/a.md"), PathAccess::Delete, {}, not_in_repo},
      {o("picked/.env"), PathAccess::Read, {}, "参数不合法：不允许访问该敏感文件"},
      {o("picked/id_RSA"), PathAccess::Read, {}, "参数不合法：不允许访问该敏感文件"},
      {o("picked/tool.EXE"), PathAccess::Read, {}, "参数不合法：不允许访问 .exe 类型的文件"},
      {o("picked/tool.EXE"), PathAccess::Read, kNotes, "参数不合法：不允许的文件类型：.exe"},
      {o("dev/x.md"), PathAccess::Read, {}, "参数不合法：不允许访问系统或凭据目录"},
      {o("Program Files/new.md"), PathAccess::Write, {}, "参数不合法：不允许访问系统或凭据目录"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check(c.path, c.kind, c.extensions), c.expected) << c.path;
  }
}

TEST_F(PathGuard, RefusalsFollowTheUiLanguage) {
  LanguageGuard english(true);
  // The prefix follows the language, while the detail after it stays as it is written.
  EXPECT_EQ(check("relative", PathAccess::Read), "Invalid input: 必须使用绝对路径");
}

TEST_F(PathGuard, BeforeTheApplicationIsReadyOnlyGrantsCount) {
  PathGuardState fresh;
  EXPECT_EQ(outcome(ensure_path_allowed(fresh, r("note.md"), PathAccess::Read, {})),
            "参数不合法：路径不在当前仓库目录内，或未经用户显式选择");
  // Once the state is ready, the same .env may be read as part of the repository. Without roots it
  // counts as an outside file, which the sensitive lists cover.
  EXPECT_EQ(outcome(ensure_path_allowed(fresh, r(".env"), PathAccess::Read, {})),
            "参数不合法：不允许访问该敏感文件")
      << "outside every repository the sensitive lists come first";
  ASSERT_TRUE(grant_user_path(fresh, repo_.path().string(), {PathAccess::ListDirectory}));
  EXPECT_EQ(outcome(ensure_path_allowed(fresh, r("sub"), PathAccess::ListDirectory, {})), "ok " + r("sub"));
}

// The roots come from memory: a check reads no file, yet a save by another running program (as
// brenlo-ipc beside the desktop) counts from the next check on.
TEST_F(PathGuard, ChecksReadNoFileAndSeeWhatAnotherProgramSaves) {
  const std::string not_in_repo = "参数不合法：路径不在当前仓库目录内，或未经用户显式选择";
  // Counted after setup, so the roots must already be in memory by now. The three checks cover an
  // existing file, a new one and a refusal.
  const std::uint64_t reads_before = file_reads_so_far();
  EXPECT_EQ(check(r("note.md"), PathAccess::Read), "ok " + r("note.md"));
  EXPECT_EQ(check(r("sub/new.md"), PathAccess::Write, kNotes), "ok " + r("sub/new.md"));
  EXPECT_EQ(check(o("doc.md"), PathAccess::Read), not_in_repo);
  EXPECT_EQ(file_reads_so_far(), reads_before) << "no check reads the configuration";

  const Json request = {{"cmd", "set_data_source_config"},
                        {"args", {{"config", {{"mode", "offline"}, {"offline", {{"root_path", outside_.path().string()}}}}}}}};
  const testing::ProgramRun run =
      testing::run_program({(testing::build_dir() / "brenlo-ipc").string()}, request.dump() + "\n");
  ASSERT_EQ(run.exit_code, 0);
  // If the other program had failed, the old root would still hold and the next check would fail
  // for a misleading reason, so its reply is tested first.
  ASSERT_TRUE(Json::parse(run.output).contains("ok")) << run.output;

  EXPECT_EQ(check(o("doc.md"), PathAccess::Read), "ok " + o("doc.md"));
  // Taken after the first check that follows the save, because that check may read the changed
  // file. The count must then stand still for the next one.
  const std::uint64_t reads_after_change = file_reads_so_far();
  EXPECT_EQ(check(o("doc.md"), PathAccess::Read), "ok " + o("doc.md"));
  EXPECT_EQ(file_reads_so_far(), reads_after_change) << "the changed file is read once, then kept";
}

TEST_F(PathGuard, TheActiveLocalRepositoryCountsAndARefusedRootIsSkipped) {
  TempDir active;
  active.write("a.md", "a");
  // Clearing the offline root leaves the active repository as the one source of roots. That is why
  // a.md in it passes while note.md in repo_, allowed until now, is refused.
  ASSERT_TRUE(update_app_config([&](AppConfig& config) -> Result<void> {
    config.offline.root_path.reset();
    config.repositories.push_back({.id = "one", .name = "one", .kind = RepositoryKind::Local});
    config.repositories.back().local.root_path = active.path().string();
    config.active_repository_id = "one";
    return {};
  }));
  EXPECT_EQ(check((active / "a.md").string(), PathAccess::Read), "ok " + (active / "a.md").string());
  EXPECT_EQ(check(r("note.md"), PathAccess::Read), "参数不合法：路径不在当前仓库目录内，或未经用户显式选择");

  // A root that is no longer allowed (here the home folder, written by hand) covers nothing.
  std::ofstream(home_.app_dir() / "brenlo-config.json")
      << R"({"mode":"offline","offline":{"root_path":")" + home_.home().string() + R"("}})";
  // The temporary stream closes at the end of the statement, as does the one above, so both files
  // are fully written before the check.
  std::ofstream(home_.home() / "a.md") << "a";
  EXPECT_EQ(check((home_.home() / "a.md").string(), PathAccess::Read),
            "参数不合法：路径不在当前仓库目录内，或未经用户显式选择");
}

TEST_F(PathGuard, PickerGrantsCoverTheirKindsAndEverythingBeneath) {
  ASSERT_TRUE(grant_user_path(state_, o("doc.md"),
                              {PathAccess::Read, PathAccess::Write, PathAccess::Rename, PathAccess::Delete}));
  ASSERT_TRUE(grant_user_path(state_, o("picked"), {PathAccess::Read, PathAccess::Upload, PathAccess::ListDirectory}));
  for (PathAccess kind : {PathAccess::Read, PathAccess::Write, PathAccess::Rename, PathAccess::Delete}) {
    EXPECT_EQ(check(o("doc.md"), kind), "ok " + o("doc.md"));
  }
  // The kinds are separate: holding Read, Write, Rename and Delete gives neither ListDirectory nor
  // Upload.
  EXPECT_FALSE(ensure_path_allowed(state_, o("doc.md"), PathAccess::ListDirectory, {}));
  EXPECT_FALSE(ensure_path_allowed(state_, o("doc.md"), PathAccess::Upload, {}));
  for (PathAccess kind : {PathAccess::Read, PathAccess::Upload, PathAccess::ListDirectory}) {
    EXPECT_EQ(check(o("picked/a.md"), kind), "ok " + o("picked/a.md"));
  }
  EXPECT_FALSE(ensure_path_allowed(state_, o("picked/a.md"), PathAccess::Write, {}));
  // picked-other begins with the letters of picked, so comparing the paths as plain text prefixes
  // would let it through.
  EXPECT_FALSE(ensure_path_allowed(state_, o("picked-other/a.md"), PathAccess::Read, {}))
      << "a grant covers whole names only";
  EXPECT_EQ(outcome(grant_user_path(state_, "  ", {PathAccess::Read})), "参数不合法：路径为空");
}

TEST_F(PathGuard, AnswersTheFolderEachPathPassedByAndItsNamesBelowIt) {
  ASSERT_TRUE(grant_user_path(state_, o("doc.md"), {PathAccess::Write}));
  ASSERT_TRUE(grant_user_path(state_, o("picked"), {PathAccess::Write}));
  // Joins the folder a path was allowed by and the names below it, as in "root | sub/deep.md", so
  // one comparison covers both.
  const auto where = [&](const std::string& path) {
    const auto guarded = guard_path(state_, path, PathAccess::Write, {});
    return guarded ? guarded->root.string() + " | " + guarded->relative : render_app_error(guarded.error());
  };
  EXPECT_EQ(where(r("sub/deep.md")), repo_.path().string() + " | sub/deep.md");
  EXPECT_EQ(where(r("sub/new/x.md")), repo_.path().string() + " | sub/new/x.md") << "names not made yet";
  EXPECT_EQ(where(r("")), repo_.path().string() + " | ") << "the root itself";
  EXPECT_EQ(where(o("doc.md")), outside_.path().string() + " | doc.md") << "a granted file, from its folder";
  EXPECT_EQ(where(o("picked/a.md")), o("picked") + " | a.md") << "below a granted folder, from it";
  // A granted folder asked for itself is answered from its parent, with its own name as the
  // relative part. The repository root above differs: it answers itself with an empty relative
  // part.
  EXPECT_EQ(where(o("picked")), outside_.path().string() + " | picked");
}

TEST_F(PathGuard, ANewGrantReplacesTheOldOneAndTheOldestGoesFirst) {
  ASSERT_TRUE(grant_user_path(state_, o("doc.md"), {PathAccess::Read, PathAccess::Write}));
  // The trailing blank is trimmed, so this is the same path as before and replaces its grant
  // instead of adding a second.
  ASSERT_TRUE(grant_user_path(state_, o("doc.md") + " ", {PathAccess::Upload}));
  EXPECT_EQ(state_.grants.size(), 1u);
  EXPECT_FALSE(user_path_granted(state_, o("doc.md"), PathAccess::Read)) << "kinds are not merged";
  EXPECT_TRUE(user_path_granted(state_, o("doc.md"), PathAccess::Upload));

  // doc.md already holds one grant, so 256 more make 257, one above the 256 that are kept. The
  // folders named here do not exist, which does not stop a grant.
  for (int i = 0; i < 256; ++i) {
    ASSERT_TRUE(grant_user_path(state_, o("grant-" + std::to_string(i)), {PathAccess::Read}));
  }
  EXPECT_EQ(state_.grants.size(), 256u);
  EXPECT_FALSE(user_path_granted(state_, o("doc.md"), PathAccess::Upload)) << "the 257th grant drops the first";
  EXPECT_TRUE(user_path_granted(state_, o("grant-0"), PathAccess::Read));
  // grant-0 is the oldest by now. Renewing it moves it to the newest place without changing the
  // count, so grant-extra pushes out grant-1 instead.
  ASSERT_TRUE(grant_user_path(state_, o("grant-0"), {PathAccess::Read}));
  ASSERT_TRUE(grant_user_path(state_, o("grant-extra"), {PathAccess::Read}));
  EXPECT_TRUE(user_path_granted(state_, o("grant-0"), PathAccess::Read)) << "a renewed grant is the newest";
  EXPECT_FALSE(user_path_granted(state_, o("grant-1"), PathAccess::Read));
}

TEST_F(PathGuard, ResolvesMissingTailsOnTheCanonicalAncestor) {
  // Gives a path outside whose existing part lies in the repository. For to-sub/new/name.md the
  // link is resolved to sub and the missing new/name.md is appended, giving sub/new/name.md under
  // repo_.
  fs::create_symlink(repo_.path() / "sub", outside_.path() / "to-sub");
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {r("sub//./deep.md"), "ok " + r("sub/deep.md")},
      {o("to-sub/new/name.md"), "ok " + r("sub/new/name.md")},
      {r("sub/a/b/c"), "ok " + r("sub/a/b/c")},
      {r("gone/.."), "参数不合法：路径无法解析到已存在的目录"},
      {"/brenlo-no-such-top/x", "ok /brenlo-no-such-top/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(resolve_existing_path(c.path)), c.expected) << c.path;
}

TEST_F(PathGuard, RepositoryRootsMustBeOrdinaryFoldersOfTheUser) {
  TempDir scratch;
  scratch.write("file.md", "f");
  // The folders are really created, so a refusal comes from their names and not from their
  // absence. DEV sits in the middle of the path and in capitals: one such name anywhere above the
  // root is enough.
  fs::create_directories(scratch / "deep/DEV/notes");
  fs::create_directories(scratch / "program files");
  fs::create_directories(scratch / "plain");
  fs::create_directories(home_.home() / "notes");
  // The home folder and the application folder are refused as roots themselves, but a folder
  // inside either is accepted. These two folders show that the ban does not pass down.
  fs::create_directories(home_.app_dir() / "inside");
  fs::create_symlink(scratch / "plain", scratch / "plain-link");
  const std::string forbidden =
      "参数不合法：不允许把磁盘根目录、系统目录、用户主目录或程序数据目录设为资料库根目录";
  // The accepted root is the resolved one: plain-link with its closing slash comes back as plain.
  // In the same way /.. resolves to / and is refused with it.
  const struct {
    std::string root;
    std::string expected;
  } cases[] = {
      {"  ", "参数不合法：仓库根目录为空"},
      {"notes", "参数不合法：仓库根目录必须是绝对路径"},
      {" " + (scratch / "file.md").string(), "参数不合法：仓库根目录不存在：" + (scratch / "file.md").string()},
      {(scratch / "missing").string(), "参数不合法：仓库根目录不存在：" + (scratch / "missing").string()},
      {"/", forbidden},
      {"/..", forbidden},
      {home_.home().string(), forbidden},
      {(home_.home() / "notes").string(), "ok " + (home_.home() / "notes").string()},
      {home_.app_dir().parent_path().string(), forbidden},
      {home_.app_dir().string(), forbidden},
      {(home_.app_dir() / "inside").string(), "ok " + (home_.app_dir() / "inside").string()},
      {(scratch / "deep/DEV/notes").string(), forbidden},
      {(scratch / "program files").string(), forbidden},
      {(scratch / "plain-link").string() + "/", "ok " + (scratch / "plain").string()},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(validate_repository_root(c.root)), c.expected) << c.root;
}

}  // namespace
}  // namespace brenlo
