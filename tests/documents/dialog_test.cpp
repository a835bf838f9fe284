/*
 * Runs the file dialog commands against a scripted shell and checks three things: what each dialog
 * is asked to show, which path is answered, and what later commands may do with that path. pick()
 * stores the scripted answer and calls the command, whose dialog callback records the request and
 * returns that answer. Further calls on the same app context then show what was granted. The
 * chosen files lie outside the repository, so success there depends on the grant. The last tests
 * cover an app without a shell and the file name proposed for saving.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "commands/path_dialog.h"
#include "fs_repository.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

// The refusal expected for a path outside the repository that has no fitting grant.
const std::string kOutsideRepository = "参数不合法：路径不在当前仓库目录内，或未经用户显式选择";

// A shell whose dialogs answer what the test scripted, recording what they were asked to show.
class Dialogs : public testing::RepositoryTest {
 protected:
  // Installs a callback in place of the real dialogs. It captures the fixture, and app_ keeps only
  // a pointer to shell_, so both must live as long as commands run.
  void SetUp() override {
    RepositoryTest::SetUp();
    shell_.run_file_dialog = [this](const FileDialogRequest& request) {
      // The callback and the test share requests_ and answer_, so each side takes the lock before
      // touching them.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      return answer_;
    };
    app_.shell = &shell_;
  }

  // Runs a dialog command whose dialog answers `chosen` (nullopt: the user cancelled).
  testing::Answer pick(const std::string& command, std::optional<std::string> chosen, Json payload = Json::object()) {
    {
      // The block releases the lock before the command runs. The callback takes the same mutex, so
      // holding it across the call would deadlock.
      std::lock_guard lock(mutex_);
      answer_ = std::move(chosen);
    }
    return call(command, std::move(payload));
  }

  // Needs at least one dialog to have been shown. Returns a copy, so it can be examined after the
  // lock is gone.
  FileDialogRequest last_request() {
    std::lock_guard lock(mutex_);
    return requests_.back();
  }

  ShellServices shell_;
  std::mutex mutex_;
  std::vector<FileDialogRequest> requests_;
  // Stays in force until the next pick() replaces it.
  std::optional<std::string> answer_;
  testing::TempDir outside_;
};

// The request one command is expected to make. filter_name is compared only when extensions is not
// empty.
struct DialogRow {
  std::string command;
  Json payload;
  FileDialogKind kind;
  std::string title;
  std::string filter_name;
  std::vector<std::string> extensions;
  std::string default_name;
};

// Every dialog here is cancelled, so each command answers null and only the request matters. The
// proposed name is the last part of the path, trimmed: " 笔记/草稿.md " becomes 草稿.md, and a backslash
// separates too, so a\b.png becomes b.png.
TEST_F(Dialogs, EachCommandShowsTheDialogOfItsPurpose) {
  // The payload for the shared download names no extensions, so this list has to come from the
  // command. The comparison includes its order.
  const std::vector<std::string> shared = {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "md", "log",
                                           "mobi", "epub", "png", "jpg", "jpeg", "gif", "bmp", "tiff", "webp", "mp3",
                                           "wav", "ape", "m4a", "flac", "zip", "rar", "7z", "tgz", "gz", "tar"};
  const DialogRow rows[] = {
      {"pick_document_file", Json::object(), FileDialogKind::OpenFile, "打开文档", "文档",
       {"md", "markdown", "mdown", "mkd", "txt", "km"}, ""},
      {"pick_upload_file", Json::object(), FileDialogKind::OpenFile, "选择要上传的文件", "", {}, ""},
      {"pick_upload_directory", Json::object(), FileDialogKind::OpenFolder, "选择批量上传目录", "", {}, ""},
      {"pick_directory", Json::object(), FileDialogKind::OpenFolder, "选择资料根目录", "", {}, ""},
      {"pick_save_path", {{"defaultName", " 笔记/草稿.md "}, {"extensions", Json::array()}}, FileDialogKind::SaveFile,
       "保存文件", "文件", {}, "草稿.md"},
      {"pick_save_path", {{"defaultName", "a\\b.png"}, {"extensions", {"png"}}}, FileDialogKind::SaveFile,
       "保存文件", "文件", {"png"}, "b.png"},
      {"pick_shared_download_path", {{"defaultName", "报告.pdf"}}, FileDialogKind::SaveFile, "保存共享文档",
       "共享文档", shared, "报告.pdf"},
  };
  for (const DialogRow& row : rows) {
    const auto answer = pick(row.command, std::nullopt, row.payload);
    ASSERT_TRUE(answer.ok) << row.command << ": " << answer.error_text();
    EXPECT_TRUE(answer.value.is_null()) << row.command;
    const FileDialogRequest request = last_request();
    EXPECT_EQ(request.kind, row.kind) << row.command;
    EXPECT_EQ(request.title, row.title) << row.command;
    // Without extensions there is nothing to filter, so the name of the filter is left unchecked.
    if (!row.extensions.empty()) {
      EXPECT_EQ(request.filter_name, row.filter_name) << row.command;
    }
    EXPECT_EQ(request.extensions, row.extensions) << row.command;
    EXPECT_EQ(request.default_name, row.default_name) << row.command;
  }
}

// The file does exist, so the refusal comes from the missing grant and not from a missing file.
TEST_F(Dialogs, ACancelledDialogGrantsNothing) {
  const std::string file = outside_.write("note.md", "outside").string();
  const auto answer = pick("pick_document_file", std::nullopt);
  ASSERT_TRUE(answer.ok) << answer.error_text();
  EXPECT_TRUE(answer.value.is_null());
  const auto read = call("read_document", {{"path", file}});
  ASSERT_FALSE(read.ok);
  EXPECT_EQ(read.error_text(), kOutsideRepository);
}

// Opening a document grants reading, writing and deleting of that one path. Deletion comes last
// because it removes the file the other steps need.
TEST_F(Dialogs, AnOpenedDocumentOutsideTheRepositoryCanBeReadWrittenRenamedAndDeleted) {
  const std::string file = outside_.write("note.md", "outside").string();
  const auto answer = pick("pick_document_file", file);
  ASSERT_TRUE(answer.ok) << answer.error_text();
  EXPECT_EQ(answer.value, file);

  const auto read = call("read_document", {{"path", file}});
  ASSERT_TRUE(read.ok) << read.error_text();
  EXPECT_EQ(read.value["content"], "outside");
  ASSERT_TRUE(call("write_document", {{"path", file}, {"content", "changed"}}).ok);
  EXPECT_EQ(contents(file), "changed");
  // The new name in the same folder is no grant of its own: the rename is refused there.
  const auto renamed = call("rename_path", {{"path", file}, {"newName", "other"}});
  ASSERT_FALSE(renamed.ok);
  EXPECT_EQ(renamed.error_text(), kOutsideRepository);
  // Relies on the refused rename having left the file under its old name.
  ASSERT_TRUE(call("delete_document", {{"path", file}}).ok);
  EXPECT_FALSE(fs::exists(file));
}

// Choosing a file for upload grants reading only. The final look at the contents shows that the
// refused write did not touch the file.
TEST_F(Dialogs, AFileChosenForUploadCannotBeWritten) {
  const std::string file = outside_.write("upload.md", "keep").string();
  ASSERT_TRUE(pick("pick_upload_file", file).ok);
  EXPECT_TRUE(call("read_document", {{"path", file}}).ok);
  const auto written = call("write_document", {{"path", file}, {"content", "x"}});
  ASSERT_FALSE(written.ok);
  EXPECT_EQ(written.error_text(), kOutsideRepository);
  EXPECT_EQ(contents(file), "keep");
}

// The save target does not exist yet when it is chosen, so the grant has to hold for a path still
// to be created. The folder grant reaches below the top level: the single PDF found is in sub.
TEST_F(Dialogs, ASavePathMayBeWrittenAndAnUploadFolderListed) {
  const std::string target = (outside_.path() / "export.md").string();
  const auto saved = pick("pick_save_path", target, {{"defaultName", "export.md"}, {"extensions", {"md"}}});
  ASSERT_TRUE(saved.ok) << saved.error_text();
  EXPECT_EQ(saved.value, target);
  ASSERT_TRUE(call("write_document", {{"path", target}, {"content", "exported"}}).ok);
  EXPECT_EQ(contents(target), "exported");

  testing::TempDir folder;
  folder.write("sub/a.pdf", "%PDF");
  ASSERT_TRUE(pick("pick_upload_directory", folder.path().string()).ok);
  const auto listed = call("list_files_by_type", {{"root", folder.path().string()}, {"extensions", {"pdf"}}});
  ASSERT_TRUE(listed.ok) << listed.error_text();
  EXPECT_EQ(listed.value["total"], 1);
}

TEST_F(Dialogs, TheChosenPathIsAnsweredAsTheDialogGaveIt) {
  const std::string file = outside_.write("real.md", "x").string();
  const std::string link = (outside_.path() / "link.md").string();
  fs::create_symlink(file, link);
  const auto answer = pick("pick_document_file", link);
  ASSERT_TRUE(answer.ok) << answer.error_text();
  EXPECT_EQ(answer.value, link);
  // Reads the real file although the link was chosen, so the grant must follow the link while the
  // answer keeps the link's own path.
  EXPECT_TRUE(call("read_document", {{"path", file}}).ok);
}

// The home folder is refused even though the user picked it. An accepted root is returned as typed
// but does not yet open its files to the listing command.
TEST_F(Dialogs, ARepositoryRootMustPassTheRootRulesAndIsGrantedOnlyAsARoot) {
  const auto refused = pick("pick_directory", home_.home().string());
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error_text(), "参数不合法：不允许把磁盘根目录、系统目录、用户主目录或程序数据目录设为资料库根目录");

  testing::TempDir folder;
  folder.write("a.md", "x");
  ASSERT_TRUE(pick("pick_upload_directory", folder.path().string()).ok);
  // Listing works at this point, so the refusal further down must come from the second choice.
  ASSERT_TRUE(call("list_markdown_files", {{"root", folder.path().string()}}).ok);
  // The trailing slash stays in the answer, yet both spellings count as the same folder, or the
  // first grant would still hold.
  const auto root = pick("pick_directory", folder.path().string() + "/");
  ASSERT_TRUE(root.ok) << root.error_text();
  EXPECT_EQ(root.value, folder.path().string() + "/");
  // The later grant replaces the earlier one: the folder is now only a candidate root.
  const auto listed = call("list_markdown_files", {{"root", folder.path().string()}});
  ASSERT_FALSE(listed.ok);
  EXPECT_EQ(listed.error_text(), kOutsideRepository);
}

// This context has no shell attached. The payloads are complete, so the error is about the missing
// window and not about an argument.
TEST(DialogsWithoutWindows, AnswerAnErrorInsteadOfAPath) {
  AppContext app;
  const std::pair<std::string, Json> calls[] = {
      {"pick_document_file", Json::object()},
      {"pick_upload_file", Json::object()},
      {"pick_upload_directory", Json::object()},
      {"pick_save_path", {{"defaultName", "a.md"}, {"extensions", {"md"}}}},
      {"pick_shared_download_path", {{"defaultName", "a.pdf"}}},
  };
  for (const auto& [command, payload] : calls) {
    const auto answer = testing::call_command(app, command, payload);
    ASSERT_TRUE(answer && !answer->ok) << command;
    EXPECT_EQ(answer->error_text(), "内部错误：打开文件对话框失败：没有可以显示对话框的窗口") << command;
  }
  // Checked apart from the others because its message speaks of a directory chooser instead of a
  // file dialog.
  const auto root = testing::call_command(app, "pick_directory");
  ASSERT_TRUE(root && !root->ok);
  EXPECT_EQ(root->error_text(), "内部错误：打开目录选择器失败：没有可以显示对话框的窗口");
}

// Slashes, backslashes and a drive prefix such as C: are all cut off, and surrounding blanks go
// too, including the wide space U+3000. A trailing separator is ignored, so dir/ gives dir.
// Whatever leaves an empty name, "." or ".." becomes "document"; " .. " counts because it is
// trimmed first.
TEST(SaveDialogFileName, ProposesTheFileNameAlone) {
  const std::pair<std::string, std::string> cases[] = {
      {"未命名文档.md", "未命名文档.md"},
      {"  spaced.md\u3000", "spaced.md"},
      {"a/b/c.md", "c.md"},
      {"a\\b\\c.md", "c.md"},
      {"C:\\docs\\x.md", "x.md"},
      {"C:x.md", "x.md"},
      {"dir/", "dir"},
      {"", "document"},
      {"   ", "document"},
      {".", "document"},
      {"..", "document"},
      {"a/..", "document"},
      {"a/ .. ", "document"},
  };
  for (const auto& [name, proposed] : cases) EXPECT_EQ(save_dialog_file_name(name), proposed) << name;
}

}  // namespace
}  // namespace brenlo
