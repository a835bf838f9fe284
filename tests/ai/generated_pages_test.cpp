/*
 * Checks the three Markdown files generated in a repository's wiki folder: the index, the overview
 * and the ingest log. The index and the overview are rebuilt from a list of pages and replace the
 * file before them, while the log grows by one time-stamped line per call. Each test works in its
 * own temporary repository, and the last two cover paths that cannot be read or written.
 */
#include "knowledge/ingest/generated_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "knowledge/store/knowledge_layout.h"
#include "lib/app_error.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::read_text;

namespace fs = std::filesystem;
using testing::TempDir;

// Fills only the four members named here; the others keep their defaults.
ManifestEntry page(std::string title, std::string page_type, std::string relative_path, std::string summary) {
  return ManifestEntry{.title = std::move(title), .page_type = std::move(page_type),
                       .relative_path = std::move(relative_path), .summary = std::move(summary)};
}

// Written even when no section follows, so a list whose pages have no section gives exactly this
// text.
constexpr const char* kIndexHeader = "# 知识索引\n\n> 本文件由知识摄入流程自动生成，请勿手工编辑。\n\n";
constexpr const char* kOverviewFooter = "\n索引详见 [[index]]；摄入历史见 [[log]]。\n";

class GeneratedPages : public ::testing::Test {
 protected:
  LanguageGuard chinese_{false};  // the error texts below are the Chinese ones
  TempDir repo_;
  // Built from `repo_`, which must stay declared above it because members are initialized in
  // declaration order.
  KnowledgeLayout layout_ = knowledge_layout_at(repo_.path());
};

TEST_F(GeneratedPages, IndexAndOverviewOfAPageList) {
  // In the last case a link target loses its leading `wiki/` and each trailing `.md`, so
  // `wiki/comparisons/x.md.md` becomes `comparisons/x`. A `|` in a title becomes `-`, since it
  // separates target from label in a link; in a summary it stays. The summary is cut at the first
  // `\n`, which leaves the `\r` in place. A `notes` page has no index section but counts in the
  // overview, where types are sorted by name.
  const struct {
    const char* name;
    std::vector<ManifestEntry> pages;
    std::string index;
    std::string overview;
  } cases[] = {
      {"no pages", {},
       std::string(kIndexHeader) + "当前尚无知识页面。请向 `raw/sources/` 投放资料后执行「开始摄入」。\n",
       std::string("# 知识库总览\n\n- 页面总数：0\n") + kOverviewFooter},
      {"only a type without a section",
       {page("N", "notes", "wiki/notes/n.md", "s")},
       kIndexHeader,
       std::string("# 知识库总览\n\n- 页面总数：1\n- notes：1\n") + kOverviewFooter},
      {"sections in folder order, list order inside",
       {page("A|B", "concepts", "wiki/concepts/知识摄入.md", "第一行\r\n第二行\n第三行"),
        page("对比", "comparisons", "wiki/comparisons/x.md.md", ""),
        page("外部", "concepts", "notes/x.md", "摘要 | 原样"),
        page("笔记", "notes", "wiki/notes/n.md", "不列出"),
        page("根", "concepts", "wiki/", "短")},
       std::string(kIndexHeader) +
           "## 概念\n\n"
           "- [[concepts/知识摄入|A-B]] — 第一行\r\n"
           "- [[notes/x|外部]] — 摘要 | 原样\n"
           "- [[|根]] — 短\n"
           "\n"
           "## 对比\n\n"
           "- [[comparisons/x|对比]] — \n"
           "\n",
       std::string("# 知识库总览\n\n- 页面总数：5\n- comparisons：1\n- concepts：3\n- notes：1\n") + kOverviewFooter},
  };
  // All cases write to the same two files, so each also checks that nothing of the previous text
  // remains.
  for (const auto& c : cases) {
    ASSERT_TRUE(write_wiki_index(layout_, c.pages).has_value()) << c.name;
    ASSERT_TRUE(write_wiki_overview(layout_, c.pages).has_value()) << c.name;
    EXPECT_EQ(read_text(layout_.index_md), c.index) << c.name;
    EXPECT_EQ(read_text(layout_.overview_md), c.overview) << c.name;
  }
  // Each write replaced the whole file and left no temporary file beside it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(layout_.wiki)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"index.md", "overview.md"}));
}

TEST_F(GeneratedPages, LogEntriesAreAppendedWithATimeStamp) {
  // The time is matched by its shape only. The entry follows as given, so one that starts with `-
  // ` keeps its own dash after the stamp.
  const std::string line = R"(- \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC — )";
  ASSERT_TRUE(append_ingest_log(layout_, "- 失败 `raw/sources/a.md`：第 1 步分析失败").has_value());
  ASSERT_TRUE(append_ingest_log(layout_, "作业 ingest-1 已完成").has_value());
  EXPECT_TRUE(std::regex_match(read_text(layout_.log_md),
                               std::regex("# 摄入日志\n\n" + line + "- 失败 `raw/sources/a.md`：第 1 步分析失败\n" + line +
                                          "作业 ingest-1 已完成\n")))
      << read_text(layout_.log_md);

  // A log the user removed, or one that is no longer text, starts again from the header.
  const struct {
    const char* name;
    bool remove;
    std::string content;
  } restarts[] = {{"removed", true, ""}, {"not UTF-8", false, "# 摄入日志\n\n\xff\xfe\n"}};
  // The full match also shows that no line of the earlier log is carried over.
  for (const auto& c : restarts) {
    if (c.remove) fs::remove(layout_.log_md);
    else std::ofstream(layout_.log_md, std::ios::binary) << c.content;
    ASSERT_TRUE(append_ingest_log(layout_, "作业 ingest-2 已取消").has_value()) << c.name;
    EXPECT_TRUE(std::regex_match(read_text(layout_.log_md), std::regex("# 摄入日志\n\n" + line + "作业 ingest-2 已取消\n")))
        << c.name;
  }
}

TEST_F(GeneratedPages, UnreadableLogIsLeftAsItIs) {
  // A folder in place of the log makes reading fail. Unlike a log that is not UTF-8, this is
  // returned as an error and starts no new log, and the entry inside shows that nothing was
  // removed.
  fs::create_directories(layout_.log_md / "kept");
  const auto appended = append_ingest_log(layout_, "作业 ingest-3 已完成");
  ASSERT_FALSE(appended.has_value());
  EXPECT_TRUE(render_app_error(appended.error()).starts_with("内部错误：读取摄入日志失败：")) << render_app_error(appended.error());
  EXPECT_TRUE(fs::is_directory(layout_.log_md / "kept"));
}

TEST_F(GeneratedPages, WriteErrorsAreReturned) {
  // A file where the wiki folder should be: nothing can be written below it.
  repo_.write("wiki", "not a folder");
  const auto index = write_wiki_index(layout_, {});
  ASSERT_FALSE(index.has_value());
  EXPECT_TRUE(render_app_error(index.error()).starts_with("内部错误：")) << render_app_error(index.error());
  EXPECT_FALSE(write_wiki_overview(layout_, {}).has_value());
  EXPECT_FALSE(append_ingest_log(layout_, "x").has_value());
  // The failed writes must not clear the obstacle out of the way.
  EXPECT_EQ(read_text(repo_.path() / "wiki"), "not a folder");
}

}  // namespace
}  // namespace brenlo
