/*
 * Calls the two knowledge commands by name through call_command against a temporary repository,
 * then compares whole JSON replies or whole error texts. The fixture makes that folder the single
 * active repository before each test, so a test only has to put files below it and ask. The tests
 * cover the status counts, the refusal for a remote repository, ordinary page reads, and reads
 * whose path would lead out of the wiki folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai_state/app_context.h"
#include "config/app_config.h"
#include "knowledge/ingest/state_files.h"
#include "knowledge/store/knowledge_layout.h"
#include "path_guard/path_guard.h"
#include "support/active_repository.h"
#include "support/call_command.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;
using testing::call_command;

// The blank line after the closing fence is not part of the body: the reading test expects just
// "正文第一行\n" back.
constexpr const char* kIngestedPage =
    "---\ntitle: \"知识摄入\"\ntype: concepts\nsummary: \"s\"\nsource_refs:\nupdated_at: \"t\"\n---\n\n正文第一行\n";

// An isolated configuration whose active repository is a fresh local folder (or remote).
class KnowledgeCommands : public ::testing::Test {
 protected:
  // Members are constructed before SetUp runs, so home_ is already in place when the repository is
  // configured.
  void SetUp() override {
    mark_path_guard_app_ready(configured_repository_roots);
    use_repository(RepositoryKind::Local);
  }

  // A second call inside a test replaces the choice made in SetUp; the remote test relies on that.
  void use_repository(RepositoryKind kind) { testing::use_single_repository(repo_.path(), kind); }

  // An unbound name is recorded as a failure, but the test carries on with a default Answer, so a
  // loop still reaches its remaining names.
  testing::Answer call(const std::string& name, Json payload = Json::object()) {
    auto answer = call_command(app_, name, std::move(payload));
    EXPECT_TRUE(answer.has_value()) << name << " is not bound";
    return answer.value_or(testing::Answer{});
  }

  // Folds success and failure into one value: the reply itself, or a string starting with "error:
  // ". A table can then check either with a single equality.
  Json read_page(const std::string& relative_path) {
    const auto answer = call("knowledge_read_page", {{"relative_path", relative_path}});
    return answer.ok ? answer.value : Json("error: " + answer.error_text());
  }

  // Declared first and so destroyed last, which keeps the language fixed until the other members
  // are gone. The error texts expected below are Chinese.
  LanguageGuard chinese_{false};
  testing::IsolatedHome home_;
  testing::TempDir repo_;
  AppContext app_;
};

TEST_F(KnowledgeCommands, WikiStatusCountsWhatExists) {
  const KnowledgeLayout layout = knowledge_layout_at(repo_.path());
  const auto status = [&] {
    const auto answer = call("knowledge_wiki_status");
    EXPECT_TRUE(answer.ok) << answer.error_text();
    return answer.value.dump();
  };
  // Comparing serialised text means that a missing or additional key fails as well as a wrong
  // value.
  const auto expected = [&](int pages, bool index_exists, int sources) {
    return Json{{"root", repo_.path().string()}, {"pages", pages}, {"index_exists", index_exists},
                {"sources", sources},           {"is_local", true}}
        .dump();
  };

  // Never ingested: nothing is created by asking.
  EXPECT_EQ(status(), expected(0, false, 0));
  EXPECT_FALSE(fs::exists(layout.wiki));

  // Empty folders alone change no count.
  ASSERT_TRUE(ensure_knowledge_dirs(layout).has_value());
  EXPECT_EQ(status(), expected(0, false, 0));

  // Neither a.md nor b.md is written to disk, so the two pages expected below can only come from
  // the manifest.
  ASSERT_TRUE(write_ingest_manifest(layout, {ManifestEntry{.title = "a", .relative_path = "wiki/concepts/a.md"},
                                             ManifestEntry{.title = "b", .relative_path = "wiki/concepts/b.md"}})
                  .has_value());
  repo_.write("wiki/index.md", "# 知识索引\n");
  // Two of these four count as sources. The search goes into subfolders and accepts an upper-case
  // PDF extension, while the hidden file and the .xyz file are left out.
  for (const char* source : {"raw/sources/a.md", "raw/sources/deep/b.PDF", "raw/sources/.hidden.md", "raw/sources/c.xyz"}) {
    repo_.write(source, "x");
  }
  EXPECT_EQ(status(), expected(2, true, 2));

  // A damaged manifest counts no pages rather than failing the status.
  repo_.write("wiki/_meta/manifest.json", "{not json");
  EXPECT_EQ(status(), expected(0, true, 2));
}

TEST_F(KnowledgeCommands, WithoutALocalRepositoryBothCommandsAnswerTheLayoutError) {
  use_repository(RepositoryKind::Remote);
  for (const auto& [name, payload] : std::vector<std::pair<std::string, Json>>{
           {"knowledge_wiki_status", Json::object()}, {"knowledge_read_page", {{"relative_path", "wiki/index.md"}}}}) {
    const auto answer = call(name, payload);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.error_text(), "参数不合法：AI 知识摄入与对话仅支持本地仓库；远程仓库没有本地 raw/ 与 wiki/ 目录")
        << name;
  }
}

TEST_F(KnowledgeCommands, ReadPageSplitsPagesAndShowsOtherFilesWhole) {
  repo_.write("wiki/concepts/x.md", kIngestedPage);
  repo_.write("wiki/index.md", "# 知识索引\n\n- [[concepts/x|知识摄入]]\n");
  repo_.write("wiki/concepts/open.md", "---\ntitle: \"没有结尾\"\n");
  const auto view = [](const std::string& path, const std::string& title, const std::string& body) {
    return Json{{"relative_path", path}, {"title", title}, {"body", body}};
  };
  // The reply repeats the path exactly as asked, "./" segments included. A page that parses gives
  // its front matter title and the body alone; index.md has no front matter and open.md no closing
  // fence, so their path serves as title and the whole text as body.
  const struct {
    std::string path;
    Json reply;
  } cases[] = {
      {"wiki/concepts/x.md", view("wiki/concepts/x.md", "知识摄入", "正文第一行\n")},
      {"concepts/x.md", view("concepts/x.md", "知识摄入", "正文第一行\n")},
      {"./concepts/./x.md", view("./concepts/./x.md", "知识摄入", "正文第一行\n")},
      {"wiki/index.md", view("wiki/index.md", "wiki/index.md", "# 知识索引\n\n- [[concepts/x|知识摄入]]\n")},
      {"concepts/open.md", view("concepts/open.md", "concepts/open.md", "---\ntitle: \"没有结尾\"\n")},
  };
  for (const auto& c : cases) {
    const Json reply = read_page(c.path);
    EXPECT_EQ(reply.dump(), c.reply.dump()) << c.path;
  }
}

TEST_F(KnowledgeCommands, ReadPageNeverLeavesTheWikiFolder) {
  // A readable page with a title, so a path that got through would produce a successful reply and
  // not just a different error.
  repo_.write("secret.md", "---\ntitle: \"outside\"\n---\nsecret\n");
  repo_.write("wiki/concepts/x.md", kIngestedPage);
  repo_.write("wiki/bad.md", "\xff\xfe");
  fs::create_symlink(repo_.path() / "secret.md", repo_.path() / "wiki" / "concepts" / "link.md");
  // Makes "wiki/up/secret.md" lead outside without any ".." in it, so the refusal depends on
  // following links, and its message differs from that for a malformed path.
  fs::create_directory_symlink(repo_.path(), repo_.path() / "wiki" / "up");
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {"wiki/../secret.md", "参数不合法：引用路径不合法"},
      {"../secret.md", "参数不合法：引用路径不合法"},
      {"concepts/../../secret.md", "参数不合法：引用路径不合法"},
      {(repo_.path() / "secret.md").string(), "参数不合法：引用路径不合法"},
      {"/etc/passwd", "参数不合法：引用路径不合法"},
      {"concepts/link.md", "参数不合法：引用路径超出 wiki 目录"},
      {"wiki/up/secret.md", "参数不合法：引用路径超出 wiki 目录"},
      {"concepts/missing.md", "内部错误：页面不存在：No such file or directory"},
      {"bad.md", "内部错误：页面不存在：Invalid or incomplete multibyte or wide character"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_page(c.path), Json("error: " + c.error)) << c.path;
}

}  // namespace
}  // namespace brenlo
