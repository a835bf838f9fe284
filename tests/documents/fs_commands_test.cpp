/*
 * Runs the file commands on a repository folder and compares their answers and the files on disk
 * with exact expectations. A test calls a command by name with a JSON payload, then checks the
 * fields of the answer or the full error text, which is a prefix for the kind of failure followed
 * by a detail. Several refusal tests take `tree()`, the set of paths in the repository, before the
 * call and compare it afterwards; file contents are not part of that set and are read separately.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <regex>

#include "convert/parse_cache/parse_cache.h"
#include "fs_repository.h"
#include "name_refusals.h"
#include "support/language_guard.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

// The prefix tells refused input from a failed operation. It follows the UI language while the
// detail after it does not, so these Chinese prefixes fit only tests that leave the language
// alone.
const std::string kInvalid = "参数不合法：";
const std::string kInternal = "内部错误：";
const std::string kMarkdownList = "（可用：md / markdown / mdown / mkd / txt）";

// The type is tested first because `get<std::string>()` throws on another type. The pattern must
// cover the whole string but checks its shape alone: month 99 would pass.
bool is_stamp(const Json& value) {
  return value.is_string() &&
         std::regex_match(value.get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)"));
}

class FsCommands : public testing::RepositoryTest {};

// A case fills in either `created` or `refusal`, and an empty `refusal` is what marks it as a
// success. Without a `kind` the key is left out of the payload altogether.
struct CreateCase {
  std::string name;
  std::optional<std::string> kind;
  std::string created;  // relative path of the new file; empty when refused
  std::string refusal;  // the detail of the refusal
};

TEST_F(FsCommands, CreateDocumentAppliesEveryNameRule) {
  // The cases share one repository and created files stay, so two successful cases must not lead
  // to the same path. `h/../escape` is refused as an empty name, while `..x` starts with a dot and
  // counts as hidden. The extension must belong to the kind: `.km` is refused when no kind is
  // given, and `.md` is refused for `km`.
  const CreateCase cases[] = {
      {"sub/日记", std::nullopt, "sub/日记.md", ""},
      {"  日记  ", std::nullopt, "日记.md", ""},
      {"a/b/c", std::nullopt, "a/b/c.md", ""},
      {"d\\e", std::nullopt, "d/e.md", ""},
      {"f//g", std::nullopt, "f/g.md", ""},
      {"note.", std::nullopt, "note.md", ""},
      {"upper.MD", std::nullopt, "upper.MD", ""},
      {"x", "MindMap", "x.km", ""},
      {"map", "km", "map.km", ""},
      {"plain", "markdown", "plain.md", ""},
      {"/abs", std::nullopt, "", "不支持绝对路径，请写相对当前目录的路径"},
      {"\\abs", std::nullopt, "", "不支持绝对路径，请写相对当前目录的路径"},
      {"C:note", std::nullopt, "", "名称不能包含 : （不支持盘符写法）"},
      {"a:b", std::nullopt, "", "名称不能包含 : （不支持盘符写法）"},
      {"h/.hidden", std::nullopt, "", testing::kHiddenNameRefusal},
      {"h/../escape", std::nullopt, "", "名称不能为空"},
      {"h/..x/escape", std::nullopt, "", testing::kHiddenNameRefusal},
      {"h/ /b", std::nullopt, "", "名称不能为空"},
      {"   ", std::nullopt, "", "名称不能为空"},
      {"h*b", std::nullopt, "", testing::kForbiddenCharactersRefusal},
      {"h/bad|name", std::nullopt, "", testing::kForbiddenCharactersRefusal},
      {"note.km", std::nullopt, "", ".km 不是受支持的文档扩展名" + kMarkdownList},
      {"plan.doc", std::nullopt, "", ".doc 不是受支持的文档扩展名" + kMarkdownList},
      {"map.md", "km", "", ".md 不是受支持的思维导图扩展名（可用：km）"},
  };
  for (const CreateCase& c : cases) {
    Json payload = {{"dir", root()}, {"name", c.name}};
    if (c.kind) payload["kind"] = *c.kind;
    // Taken anew for each case, because successful ones before it have added files. The comparison
    // after a refusal also catches folders: `h/.hidden` must not leave `h` behind.
    const auto before = tree();
    const auto answer = call("create_document", payload);
    if (c.refusal.empty()) {
      ASSERT_TRUE(answer.ok) << c.name << ": " << answer.error_text();
      EXPECT_EQ(answer.value["path"], at(c.created)) << c.name;
      EXPECT_EQ(answer.value["name"], fs::path(c.created).filename().string()) << c.name;
      EXPECT_EQ(answer.value["size"], 0) << c.name;
      EXPECT_TRUE(is_stamp(answer.value["modified_at"])) << c.name;
      EXPECT_TRUE(fs::is_regular_file(at(c.created))) << c.name;
    } else {
      ASSERT_FALSE(answer.ok) << c.name;
      EXPECT_EQ(answer.error_text(), kInvalid + c.refusal) << c.name;
      EXPECT_EQ(tree(), before) << c.name << " changed the repository";
    }
  }
}

TEST_F(FsCommands, CreateDocumentAnswersInTheCallersFormWithTheContent) {
  const auto answer = call("create_document", {{"dir", " " + root() + "/ "},
                                               {"name", "new"},
                                               {"kind", nullptr},
                                               {"content", "# 标题\n"}});
  ASSERT_TRUE(answer.ok) << answer.error_text();
  // Comparing the dumps also fails on an unexpected key. The stamp is copied from the answer since
  // it cannot be known beforehand. The size counts bytes: 2 for `# `, 6 for two Chinese characters
  // and 1 for the line break make 9.
  EXPECT_EQ(answer.value.dump(), Json({{"path", root() + "/new.md"},
                                       {"name", "new.md"},
                                       {"content", "# 标题\n"},
                                       {"size", 9},
                                       {"modified_at", answer.value["modified_at"]},
                                       {"version", "9:" + sha256_hex("# 标题\n")},
                                       {"writable", true}})
                                     .dump());
  EXPECT_EQ(contents(at("new.md")), "# 标题\n");
}

TEST_F(FsCommands, ANameAlreadyTakenIsRefusedAndTheExistingEntryKept) {
  write("taken.md", "keep me");
  fs::create_directories(at("folder.md/inside"));
  // The extension is added before the lookup, so `taken` collides with `taken.md`. A folder
  // holding the name blocks a new file just as a file does.
  const std::pair<std::string, std::string> cases[] = {{"taken", "taken.md"}, {"folder.md", "folder.md"}};
  for (const auto& [name, existing] : cases) {
    const auto answer = call("create_document", {{"dir", root()}, {"name", name}, {"content", "new"}});
    ASSERT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.error_text(), kInvalid + "已存在同名文件：" + at(existing));
  }
  EXPECT_EQ(contents(at("taken.md")), "keep me");
  EXPECT_TRUE(fs::is_directory(at("folder.md/inside")));
}

TEST_F(FsCommands, CreateDocumentNeverCreatesFoldersThroughALinkLeavingTheRepository) {
  testing::TempDir outside;
  fs::create_directory_symlink(outside.path(), at("link"));
  // The name asks for a new folder `new` behind the link. The refusal has to come before folders
  // are made, which is why the outside folder is checked for being empty.
  const auto answer = call("create_document", {{"dir", root()}, {"name", "link/new/note"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.error_text(), kInvalid + "路径不在当前仓库目录内，或未经用户显式选择");
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST_F(FsCommands, CreateDocumentBelowAFileIsNoFolder) {
  write("plain.md", "x");
  const auto answer = call("create_document", {{"dir", root()}, {"name", "plain.md/child"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.error_text(), kInvalid + "不是有效的目录：" + at("plain.md"));
  EXPECT_EQ(contents(at("plain.md")), "x");
}

TEST_F(FsCommands, CreateDocumentInAMissingFolderIsRefused) {
  // Missing folders in the name are made, as `a/b/c` shows, but the folder in `dir` has to exist
  // already.
  const auto answer = call("create_document", {{"dir", at("missing")}, {"name", "x"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.error_text(), kInvalid + "目录不存在：" + at("missing"));
  EXPECT_FALSE(fs::exists(at("missing")));
}

TEST_F(FsCommands, NotesAndMindMapsAreWrittenReadRenamedAndDeleted) {
  for (const std::string ext : {"md", "km"}) {
    const std::string file = "doc." + ext;
    // Writing to a path that does not exist creates the file. The second write below replaces the
    // content whole, so the size goes from 9 bytes, three characters of three bytes each, to 6.
    const auto written = call("write_document", {{"path", at(file)}, {"content", "第一版"}});
    ASSERT_TRUE(written.ok) << written.error_text();
    EXPECT_EQ(written.value["path"], at(file));
    EXPECT_EQ(written.value["name"], file);
    EXPECT_EQ(written.value["size"], 9);
    EXPECT_TRUE(is_stamp(written.value["saved_at"]));

    ASSERT_TRUE(call("write_document", {{"path", at(file)}, {"content", "second"}}).ok);
    const auto read = call("read_document", {{"path", " " + at(file) + " "}});
    ASSERT_TRUE(read.ok) << read.error_text();
    EXPECT_EQ(read.value["path"], at(file));
    EXPECT_EQ(read.value["content"], "second");
    EXPECT_EQ(read.value["size"], 6);
    EXPECT_TRUE(is_stamp(read.value["modified_at"]));

    const auto renamed = call("rename_path", {{"path", at(file)}, {"newName", "renamed"}, {"kind", ext}});
    ASSERT_TRUE(renamed.ok) << renamed.error_text();
    const std::string new_file = "renamed." + ext;
    EXPECT_EQ(renamed.value.dump(), Json({{"path", at(new_file)}, {"name", new_file}, {"is_dir", false}}).dump());
    EXPECT_EQ(contents(at(new_file)), "second");
    EXPECT_FALSE(fs::exists(at(file)));

    const auto deleted = call("delete_document", {{"path", at(new_file)}});
    ASSERT_TRUE(deleted.ok) << deleted.error_text();
    EXPECT_EQ(deleted.value.dump(), Json({{"path", at(new_file)}}).dump());
    EXPECT_FALSE(fs::exists(at(new_file)));
  }
}

TEST_F(FsCommands, ReadKeepsAByteOrderMark) {
  // The mark takes 3 bytes and the text 2, which gives the size of 5, and the mark stays in the
  // content as U+FEFF.
  write("bom.md", "\xEF\xBB\xBFhi");
  const auto answer = call("read_document", {{"path", at("bom.md")}});
  ASSERT_TRUE(answer.ok) << answer.error_text();
  EXPECT_EQ(answer.value["content"], "\uFEFFhi");
  EXPECT_EQ(answer.value["size"], 5);
}

struct RenameCase {
  std::string source;  // created before the call ("/" at the end: a folder)
  std::string new_name;
  std::optional<std::string> kind;
  std::string renamed;  // relative path after the rename; empty when refused
  std::string refusal;
};

TEST_F(FsCommands, RenameChoosesTheNameByKindAndNeverReplaces) {
  // Each case works in a folder of its own, so the renames cannot meet. Without a kind, `r3` is
  // held to the note extensions although its source is a mind map. A folder gets no extension
  // added. `r5` keeps its name and must not collide with itself, and `r8` is refused for a slash
  // that `create_document` would accept.
  const RenameCase cases[] = {
      {"r1/a.md", "b", std::nullopt, "r1/b.md", ""},
      {"r2/a.km", "b", "km", "r2/b.km", ""},
      {"r3/a.km", "b.km", std::nullopt, "", ".km 不是受支持的文档扩展名" + kMarkdownList},
      {"r4/folder/", " new.name. ", std::nullopt, "r4/new.name", ""},
      {"r5/same.md", "same.md", std::nullopt, "r5/same.md", ""},
      {"r6/a.md", "c", std::nullopt, "", "已存在同名文件："},
      {"r7/folder/", "c.md", std::nullopt, "", "已存在同名文件："},
      {"r8/a.md", "sub/b", std::nullopt, "", testing::kForbiddenCharactersRefusal},
      {"r9/a.md", "Note.MD", std::nullopt, "r9/Note.MD", ""},
  };
  write("r6/c.md", "occupied");
  write("r7/c.md", "occupied");
  for (const RenameCase& c : cases) {
    const bool folder = c.source.back() == '/';
    if (folder) fs::create_directories(at(c.source + "inner"));
    else write(c.source, "source");
    const std::string source = at(folder ? c.source.substr(0, c.source.size() - 1) : c.source);
    Json payload = {{"path", source}, {"newName", c.new_name}};
    if (c.kind) payload["kind"] = *c.kind;
    const auto before = tree();
    const auto answer = call("rename_path", payload);
    if (c.refusal.empty()) {
      ASSERT_TRUE(answer.ok) << c.source << ": " << answer.error_text();
      EXPECT_EQ(answer.value["path"], at(c.renamed)) << c.source;
      EXPECT_EQ(answer.value["is_dir"], folder) << c.source;
      EXPECT_TRUE(fs::exists(at(c.renamed))) << c.source;
      if (folder) {
        EXPECT_TRUE(fs::is_directory(at(c.renamed + "/inner"))) << c.source;
      }
    } else {
      ASSERT_FALSE(answer.ok) << c.source;
      std::string expected = kInvalid + c.refusal;
      // The table holds only the start of this message; the path of the entry in the way is added
      // here, and both collision cases use `c.md`.
      if (c.refusal == "已存在同名文件：") expected += fs::path(source).parent_path().string() + "/c.md";
      EXPECT_EQ(answer.error_text(), expected) << c.source;
      EXPECT_EQ(tree(), before) << c.source;
    }
  }
  EXPECT_EQ(contents(at("r6/c.md")), "occupied");
  EXPECT_EQ(contents(at("r6/a.md")), "source");
}

TEST_F(FsCommands, RenameOfAMissingPathIsRefused) {
  const auto answer = call("rename_path", {{"path", at("missing.md")}, {"newName", "x"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.error_text(), kInvalid + "路径不存在：" + at("missing.md"));
}

TEST_F(FsCommands, CreateDirectoryMakesOneFolder) {
  const auto made = call("create_directory", {{"dir", root()}, {"name", " 资料 "}});
  ASSERT_TRUE(made.ok) << made.error_text();
  EXPECT_EQ(made.value.dump(), Json({{"path", at("资料")}, {"name", "资料"}}).dump());
  EXPECT_TRUE(fs::is_directory(at("资料")));

  // This file shows that asking for the same folder again neither empties nor replaces it.
  write("资料/keep.md", "kept");
  const std::pair<std::string, std::string> refusals[] = {
      {"资料", "已存在同名文件或目录：" + at("资料")},
      {"a/b", testing::kForbiddenCharactersRefusal},
      {".git", testing::kHiddenNameRefusal},
      {"", "名称不能为空"},
  };
  for (const auto& [name, refusal] : refusals) {
    const auto answer = call("create_directory", {{"dir", root()}, {"name", name}});
    ASSERT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.error_text(), kInvalid + refusal) << name;
  }
  EXPECT_EQ(contents(at("资料/keep.md")), "kept");
}

// Each bad request answers its error and leaves every file as it was.
TEST_F(FsCommands, BadInputLosesNothing) {
  write("note.md", "original");
  write("latin1.md", "caf\xE9");
  write("folder.md/child.md", "child");
  write("picture.jpg", "jpeg bytes");

  struct BadCase {
    std::string command;
    Json payload;
    std::string error;
  };
  // `folder.md` is a folder with a note's extension: reading and deleting answer that the file is
  // missing, while writing passes on the system's message. Writing does not create missing
  // folders. The accepted file types depend on the command: a note cannot be written as bytes, nor
  // a PDF as text.
  const BadCase cases[] = {
      {"write_document", {{"path", at("missing/x.md")}, {"content", "lost?"}},
       kInternal + "写入文件失败（" + at("missing/x.md") + "）：No such file or directory"},
      {"read_document", {{"path", at("latin1.md")}},
       kInternal + "读取文件失败（" + at("latin1.md") + "）：Invalid or incomplete multibyte or wide character"},
      {"read_document", {{"path", at("folder.md")}}, kInvalid + "文件不存在：" + at("folder.md")},
      {"write_document", {{"path", at("folder.md")}, {"content", "x"}},
       kInternal + "写入文件失败（" + at("folder.md") + "）：Is a directory"},
      {"delete_document", {{"path", at("folder.md")}}, kInvalid + "文件不存在：" + at("folder.md")},
      {"write_binary_file", {{"path", at("picture.jpg")}, {"bytes", {1, 2, 3}}},
       kInvalid + "不允许的文件类型：.jpg"},
      {"write_binary_file", {{"path", at("note.md")}, {"bytes", {1, 2, 3}}}, kInvalid + "不允许的文件类型：.md"},
      {"write_document", {{"path", at("note.pdf")}, {"content", "x"}}, kInvalid + "不允许的文件类型：.pdf"},
      {"read_document", {{"path", "note.md"}}, kInvalid + "必须使用绝对路径"},
      {"read_document", {{"path", "  "}}, kInvalid + "文件路径为空"},
      {"delete_document", {{"path", at("gone.md")}}, kInvalid + "文件不存在：" + at("gone.md")},
  };
  const auto before = tree();
  for (const BadCase& c : cases) {
    const auto answer = call(c.command, c.payload);
    ASSERT_FALSE(answer.ok) << c.command << " " << c.payload.dump();
    EXPECT_EQ(answer.error_text(), c.error) << c.command;
    EXPECT_EQ(tree(), before) << c.command << " " << c.payload.dump();
  }
  EXPECT_EQ(contents(at("note.md")), "original");
  EXPECT_EQ(contents(at("latin1.md")), "caf\xE9");
  EXPECT_EQ(contents(at("folder.md/child.md")), "child");
  EXPECT_EQ(contents(at("picture.jpg")), "jpeg bytes");
}

// A write that fails half-way (here: the file size limit stops it after 4 KiB) must leave the
// note it was replacing whole.
TEST_F(FsCommands, AFailedWriteKeepsTheOldNote) {
  write("long.md", "the old text");
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored, the write fails with an error that the command can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered: an unprivileged process may raise it again up to the hard
  // limit, but could not restore a lowered hard limit.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is not asserted until the limit and the handler are back, since an early return
  // would leave the whole test program unable to write files past 4 KiB.
  const auto answer = call("write_document", {{"path", at("long.md")}, {"content", std::string(10000, 'x')}});
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.error_text(), kInternal + "写入文件失败（" + at("long.md") + "）：File too large");
  EXPECT_EQ(contents(at("long.md")), "the old text");
  // A partly written temporary file left beside the note would show up here.
  EXPECT_EQ(tree(), std::set<std::string>{"long.md"});
}

TEST_F(FsCommands, PathsOutsideTheRepositoryAreRefused) {
  testing::TempDir outside;
  // The file exists and has content, so the refusal is about where it lies, not about a missing
  // file.
  const std::string file = outside.write("x.md", "secret").string();
  for (const std::string command : {"read_document", "delete_document"}) {
    const auto answer = call(command, {{"path", file}});
    ASSERT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.error_text(), kInvalid + "路径不在当前仓库目录内，或未经用户显式选择");
  }
  EXPECT_EQ(contents(file), "secret");
}

TEST_F(FsCommands, WriteBinaryFileWritesThePngBytesAsGiven) {
  // The bytes travel as a JSON array of numbers, which carries 0x00 and 0xFF unchanged; 0xFF could
  // not stand in a UTF-8 string.
  const std::vector<int> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0xFF};
  const auto answer = call("write_binary_file", {{"path", at("map.PNG")}, {"bytes", png}});
  ASSERT_TRUE(answer.ok) << answer.error_text();
  EXPECT_EQ(answer.value["name"], "map.PNG");
  EXPECT_EQ(answer.value["size"], png.size());
  EXPECT_EQ(contents(at("map.PNG")), std::string("\x89PNG\r\n\x1A\n\0\xFF", 10));
}

TEST_F(FsCommands, PathsPickedOutsideTheRepositoryAreWrittenFromTheirFolder) {
  testing::TempDir picked;
  fs::create_directories(picked / "folder");
  // A save dialog grants the new file itself; a folder picker grants everything below it.
  ASSERT_TRUE(grant_user_path((picked / "map.png").string(), {PathAccess::Write}));
  // This grant names the folder, and the note written below it has no grant of its own. The image,
  // by contrast, is granted by its exact path before the file exists.
  ASSERT_TRUE(grant_user_path((picked / "folder").string(), {PathAccess::Write}));

  const auto png = call("write_binary_file", {{"path", (picked / "map.png").string()}, {"bytes", {1, 2}}});
  ASSERT_TRUE(png.ok) << png.error_text();
  EXPECT_EQ(contents(picked / "map.png"), "\x01\x02");
  const auto note = call("write_document", {{"path", (picked / "folder/n.md").string()}, {"content", "x"}});
  ASSERT_TRUE(note.ok) << note.error_text();
  EXPECT_EQ(contents(picked / "folder/n.md"), "x");
}

TEST_F(FsCommands, ClassifiedErrorsFollowTheUiLanguage) {
  // The guard has to stay alive during the call. Only the prefix turns English; the detail stays
  // Chinese.
  LanguageGuard english(true);
  const auto answer = call("read_document", {{"path", at("absent.md")}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.error_text(), "Invalid input: 文件不存在：" + at("absent.md"));
}

}  // namespace
}  // namespace brenlo
