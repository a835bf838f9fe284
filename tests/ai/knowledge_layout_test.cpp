/*
 * Checks how the knowledge store locates its folders, reads and formats wiki pages, judges paths
 * and writes files. A configuration resolves to a KnowledgeLayout, whose paths are then checked,
 * created on disk or used to place a requested page. Page text is tested in both directions, from
 * hand-written variations into a WikiPage and from a WikiPage to its fixed form and back. The path
 * tests work on names alone, while the folder and write tests use a fresh temporary folder and
 * also look at what was left behind.
 */
#include "knowledge/store/knowledge_layout.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "knowledge/store/knowledge_paths.h"
#include "knowledge/store/knowledge_write.h"
#include "knowledge/store/wiki_page.h"
#include "lib/app_error.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::read_text;

namespace fs = std::filesystem;
using testing::IsolatedHome;
using testing::TempDir;

// Sorted because directory iteration has no guaranteed order. It lists direct children only, dot
// names included, and throws if the folder does not exist.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The root is stored whatever the kind, so a table can give a remote repository a local folder. An
// absent root stays distinct from a blank one.
Repository repository(std::string id, RepositoryKind kind, std::optional<std::string> root) {
  Repository repo;
  repo.id = std::move(id);
  repo.kind = kind;
  repo.local.root_path = std::move(root);
  return repo;
}

// The active id is not checked against the list, which lets a test name a repository that does not
// exist or choose none.
AppConfig config_with(std::vector<Repository> repositories, std::optional<std::string> active) {
  AppConfig config;
  config.repositories = std::move(repositories);
  config.active_repository_id = std::move(active);
  return config;
}

// The marker for success equals none of the expected messages, so a configuration that resolves by
// mistake fails the comparison with readable output.
std::string rendered_error(const Result<KnowledgeLayout>& result) {
  return result ? std::string("(resolved)") : render_app_error(result.error());
}

TEST(KnowledgeLayout, ResolvingRefusesEveryRepositoryWithoutALocalKnowledgeBase) {
  const TempDir repo;
  const std::string missing = (repo / "missing").string();
  // Each row fails for one reason. The remote row points at an existing folder, so its kind alone
  // decides. The blank root contains U+3000, the ideographic space, so trimming has to cover more
  // than ASCII, and the last row expects the missing path in the message without its surrounding
  // spaces.
  const struct {
    const char* name;
    AppConfig config;
    std::string expected;
  } cases[] = {
      {"no active repository", config_with({repository("a", RepositoryKind::Local, repo.path().string())}, {}),
       "参数不合法：尚未选择仓库"},
      {"active id names nothing", config_with({repository("a", RepositoryKind::Local, repo.path().string())}, "b"),
       "参数不合法：当前仓库不存在，请重新选择"},
      {"remote even with a local root",
       config_with({repository("a", RepositoryKind::Remote, repo.path().string())}, "a"),
       "参数不合法：AI 知识摄入与对话仅支持本地仓库；远程仓库没有本地 raw/ 与 wiki/ 目录"},
      {"no root", config_with({repository("a", RepositoryKind::Local, {})}, "a"),
       "参数不合法：当前本地仓库未配置根目录"},
      {"blank root", config_with({repository("a", RepositoryKind::Local, " \t\u3000 ")}, "a"),
       "参数不合法：当前本地仓库未配置根目录"},
      {"root is no folder", config_with({repository("a", RepositoryKind::Local, "  " + missing + " ")}, "a"),
       "参数不合法：仓库根目录不存在：" + missing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rendered_error(resolve_knowledge_layout(c.config)), c.expected) << c.name;
  }
  EXPECT_TRUE(names_in(repo.path()).empty()) << "nothing is created while resolving";
}

TEST(KnowledgeLayout, TrimmedRootGivesAllSixteenPaths) {
  const TempDir repo;
  const std::string root = repo.path().string();
  // The active repository is second in the list, so it must be found by id and not by position.
  // Its root carries leading spaces and a trailing newline; any left over would show up in every
  // path compared below.
  const auto layout = resolve_knowledge_layout(config_with({repository("x", RepositoryKind::Remote, "/elsewhere"),
                                                            repository("a", RepositoryKind::Local, "  " + root + "\n")},
                                                           "a"));
  ASSERT_TRUE(layout) << render_app_error(layout.error());
  const std::vector<std::pair<fs::path, std::string>> expected = {
      {layout->root, ""},
      {layout->raw, "/raw"},
      {layout->raw_sources, "/raw/sources"},
      {layout->raw_parsed, "/raw/parsed"},
      {layout->raw_assets, "/raw/assets"},
      {layout->wiki, "/wiki"},
      {layout->index_md, "/wiki/index.md"},
      {layout->log_md, "/wiki/log.md"},
      {layout->overview_md, "/wiki/overview.md"},
      {layout->meta, "/wiki/_meta"},
      {layout->state, "/wiki/.state"},
      {layout->schema_md, "/wiki/_meta/schema.md"},
      {layout->purpose_md, "/wiki/_meta/purpose.md"},
      {layout->manifest_json, "/wiki/_meta/manifest.json"},
      {layout->cache_json, "/wiki/.state/cache.json"},
      {layout->queue_json, "/wiki/.state/queue.json"},
  };
  for (const auto& [path, tail] : expected) EXPECT_EQ(path.string(), root + tail);
}

TEST(KnowledgeLayout, ResolvingReadsTheStoredConfiguration) {
  const IsolatedHome home;
  const TempDir repo;
  // The isolated home has to exist before this save, because the call without arguments below
  // reads back whatever configuration is stored there.
  ASSERT_TRUE(save_app_config(config_with({repository("r1", RepositoryKind::Local, repo.path().string())}, "r1")));
  const auto layout = resolve_knowledge_layout();
  ASSERT_TRUE(layout) << render_app_error(layout.error());
  EXPECT_EQ(layout->wiki, repo.path() / "wiki");
}

TEST(KnowledgeLayout, CheckWantsRawAndWikiAsTwoSiblingsUnderTheRoot) {
  const KnowledgeLayout good = knowledge_layout_at("/kb");
  // Each variation changes one field of the good layout. With slash_root only the root becomes
  // "/kb/", while raw and wiki remain "/kb/raw" and "/kb/wiki", so the check must treat "/kb/" and
  // "/kb" as the same parent. No folder is made at /kb; the path values decide.
  KnowledgeLayout nested = good;
  nested.wiki = "/kb/raw/wiki";
  KnowledgeLayout same = good;
  same.wiki = same.raw;
  KnowledgeLayout slash_root = good;
  slash_root.root = "/kb/";
  const struct {
    const char* name;
    KnowledgeLayout layout;
    bool accepted;
  } cases[] = {
      {"built from the root", good, true},
      {"root written with a trailing separator", slash_root, true},
      {"wiki inside raw", nested, false},
      {"raw and wiki one folder", same, false},
  };
  for (const auto& c : cases) {
    const auto checked = check_knowledge_layout(c.layout);
    EXPECT_EQ(checked.has_value(), c.accepted) << c.name;
    if (!checked) {
      EXPECT_EQ(render_app_error(checked.error()),
                "参数不合法：知识目录布局异常：raw/ 与 wiki/ 必须是仓库根下的两个同级目录")
          << c.name;
    }
  }
}

TEST(KnowledgeLayout, EnsuringTheFoldersCreatesThemAllButParsed) {
  const TempDir repo;
  const KnowledgeLayout layout = knowledge_layout_at(repo.path());
  ASSERT_TRUE(ensure_knowledge_dirs(layout));
  ASSERT_TRUE(ensure_knowledge_dirs(layout)) << "existing folders are fine";
  // The lists are exact, so an additional folder fails too, and raw/parsed must be absent although
  // the layout has a path for it. Sorting by byte value puts ".state" before "_meta" and both
  // before the lower-case names.
  EXPECT_EQ(names_in(layout.raw), (std::vector<std::string>{"assets", "sources"}));
  EXPECT_EQ(names_in(layout.wiki), (std::vector<std::string>{".state", "_meta", "comparisons", "concepts", "entities",
                                                             "queries", "sources", "synthesis"}));
}

TEST(KnowledgeLayout, EnsuringStopsAtTheFirstFolderThatCannotBeMade) {
  const TempDir repo;
  // Blocks creation at the wiki folder. The raw folders come earlier in the order, which is why
  // raw/sources exists after the failure: nothing is rolled back.
  repo.write("wiki", "a file where the wiki folder belongs");
  const KnowledgeLayout layout = knowledge_layout_at(repo.path());
  const auto made = ensure_knowledge_dirs(layout);
  ASSERT_FALSE(made);
  // Only the beginning is compared, because the rest is the reason for the failure and not fixed
  // text.
  EXPECT_TRUE(render_app_error(made.error()).starts_with("内部错误：创建目录失败 " + layout.wiki.string() + ": "))
      << render_app_error(made.error());
  EXPECT_TRUE(fs::is_directory(layout.raw_sources)) << "folders made before the failure stay";
  EXPECT_EQ(read_text(layout.wiki), "a file where the wiki folder belongs");
}

// An empty expected value means the text is not accepted as a page at all; otherwise every field
// of the page is compared.
struct PageCase {
  const char* name;
  std::string text;
  std::optional<WikiPage> expected;
};

// Leaves page_type at its default, which the writer test below shows to be "concepts". Rows
// without a type key rely on the same default.
WikiPage page_titled(std::string title, std::string body = "") {
  WikiPage page;
  page.title = std::move(title);
  page.body = std::move(body);
  return page;
}

TEST(KnowledgePageFile, ReaderTakesTheWrittenFormAndHandWrittenVariations) {
  WikiPage full = page_titled("Attention: all", "# Body\n\ntext  \n");
  full.page_type = "entities";
  full.summary = "say \"hi\" \\ bye";
  full.source_refs = {"raw/sources/a.md"};
  full.topics = {"x", "y"};
  full.content_hash = "abc";
  full.updated_at = "2026-01-31 08:05:09 UTC";
  // An item read before the list closes is kept: with "  - a", an empty line and "  - b", only "a"
  // remains.
  WikiPage one_link = page_titled("T");
  one_link.links = {"a"};
  WikiPage no_items = page_titled("T");
  WikiPage appended = page_titled("T");
  // Naming a list key twice adds to the list, whereas a repeated single value such as title is
  // replaced by the later one.
  appended.topics = {"a", "b"};
  // Carriage returns are dropped from fences and values but kept in the body, so "body\r\n" comes
  // back unchanged.
  WikiPage crlf = page_titled("T", "body\r\n");
  crlf.summary = "s";

  // A page needs an opening fence, a closing fence at a line start and a title that is not empty.
  // Three hyphens are enough to close, so in "----\nbody" the fourth one already belongs to the
  // body and gives "-\nbody". List items need two leading spaces and an open list; a line that
  // does not fit is passed over without rejecting the page.
  const std::vector<PageCase> cases = {
      {"every key, quoted and escaped",
       "---\ntitle: \"Attention: all\"\ntype: entities\nsummary: \"say \\\"hi\\\" \\\\ bye\"\nsource_refs:\n"
       "  - \"raw/sources/a.md\"\ntopics:\n  - \"x\"\n  - y\nlinks:\ncontent_hash: \"abc\"\n"
       "updated_at: \"2026-01-31 08:05:09 UTC\"\n---\n\n# Body\n\ntext  \n",
       full},
      {"blank lines before the opening fence", "\n\n  \n---\ntitle: A\n---\nbody", page_titled("A", "body")},
      {"two hyphens only", "--\ntitle: A\n---\n", std::nullopt},
      {"no closing fence", "---\ntitle: A\nbody", std::nullopt},
      {"closing fence not at a line start", "---\ntitle: A ---\n", std::nullopt},
      {"empty quoted title", "---\ntitle: \"\"\n---\n", std::nullopt},
      {"no title", "---\ntype: concepts\n---\nbody", std::nullopt},
      {"single quotes stay", "---\ntitle: 'A'\n---\n", page_titled("'A'")},
      {"a lone double quote stays", "---\ntitle: \"\n---\n", page_titled("\"")},
      {"later key replaces earlier", "---\ntitle: A\ntitle: B\n---\n", page_titled("B")},
      {"key names are case-sensitive", "---\nTitle: A\ntitle: B\n---\n", page_titled("B")},
      {"fourth hyphen starts the body", "---\ntitle: A\n----\nbody", page_titled("A", "-\nbody")},
      {"an empty line closes the list", "---\ntitle: T\nlinks:\n  - a\n\n  - b\n---\n", one_link},
      {"one leading space is no item and closes the list", "---\ntitle: T\nlinks:\n - a\n  - b\n---\n", no_items},
      {"no leading space is no item", "---\ntitle: T\nlinks:\n- a\n---\n", no_items},
      {"items without an open list are ignored", "---\ntitle: T\n  - a\n---\n", no_items},
      {"a later key closes the list", "---\ntitle: T\nlinks:\nother: 1\n  - a\n---\n", no_items},
      {"text after a list key is ignored", "---\ntitle: T\nlinks: [a, b]\n---\n", no_items},
      {"a list named twice collects both", "---\ntitle: T\ntopics:\n  - a\ntopics:\n  - b\n---\n", appended},
      {"carriage returns", "---\r\ntitle: T\r\nsummary: \"s\"\r\n---\r\nbody\r\n", crlf},
  };
  for (const PageCase& c : cases) {
    const std::optional<WikiPage> parsed = parse_wiki_page(c.text);
    // Must stop the test on a mismatch: past this point a parsed page implies an expected one, and
    // c.expected is dereferenced below.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.name;
    if (!parsed) continue;
    const WikiPage& want = *c.expected;
    EXPECT_EQ(parsed->title, want.title) << c.name;
    EXPECT_EQ(parsed->page_type, want.page_type) << c.name;
    EXPECT_EQ(parsed->summary, want.summary) << c.name;
    EXPECT_EQ(parsed->source_refs, want.source_refs) << c.name;
    EXPECT_EQ(parsed->topics, want.topics) << c.name;
    EXPECT_EQ(parsed->links, want.links) << c.name;
    EXPECT_EQ(parsed->content_hash, want.content_hash) << c.name;
    EXPECT_EQ(parsed->updated_at, want.updated_at) << c.name;
    EXPECT_EQ(parsed->body, want.body) << c.name;
  }
}

TEST(KnowledgePageFile, ValueQuoting) {
  // Escaping keeps a value on one line: backslashes and double quotes gain a backslash, a newline
  // becomes a space and a carriage return stays. The last row turns two characters, a backslash
  // and a quote, into four. Replacing quotes first and doubling backslashes in a second pass would
  // give five.
  const struct {
    std::string raw;
    std::string escaped;
  } escapes[] = {
      {"plain", "plain"},
      {"a \"b\" c", "a \\\"b\\\" c"},
      {"back\\slash", "back\\\\slash"},
      {"line\nbreak\r\n", "line break\r "},
      {"\\\"", "\\\\\\\""},
  };
  for (const auto& e : escapes) {
    EXPECT_EQ(escape_yaml_string(e.raw), e.escaped) << e.raw;
    // The newline is the one character here that escaping does not preserve, so the round trip is
    // compared with the input after the same replacement.
    std::string without_newlines = e.raw;
    std::replace(without_newlines.begin(), without_newlines.end(), '\n', ' ');
    EXPECT_EQ(unquote_yaml_string("\"" + e.escaped + "\""), without_newlines) << e.raw;
  }
  // Outer spaces are trimmed, then double quotes are removed only as a pair. A lone quote is
  // therefore kept, since it cannot be both the opening and the closing one, while two quotes give
  // an empty value.
  const struct {
    std::string value;
    std::string read;
  } unquotes[] = {
      {"  \"x\"  ", "x"}, {"unquoted  ", "unquoted"}, {"\"", "\""}, {"\"\"", ""}, {"\"a", "\"a"}, {"'a'", "'a'"},
  };
  for (const auto& u : unquotes) EXPECT_EQ(unquote_yaml_string(u.value), u.read) << u.value;
}

TEST(KnowledgePageFile, WriterProducesTheFixedFormAndReadsBack) {
  // Chosen to need every adjustment the writer makes: quotes and a newline in the title, and blank
  // space around the body. Topics stay empty to show that the bare key is written anyway.
  WikiPage page = page_titled("知识 \"摄入\"\n第二行", "\n\n  # 标题\n\n正文  \n\n");
  page.summary = "C:\\path";
  page.source_refs = {"raw/sources/报告.pdf"};
  page.links = {"x\ny"};
  page.content_hash = "0123abcd";
  page.updated_at = "2026-01-31 08:05:09 UTC";
  const std::string text = format_wiki_page(page);
  EXPECT_EQ(text,
            "---\n"
            "title: \"知识 \\\"摄入\\\" 第二行\"\n"
            "type: concepts\n"
            "summary: \"C:\\\\path\"\n"
            "source_refs:\n"
            "  - \"raw/sources/报告.pdf\"\n"
            "topics:\n"
            "links:\n"
            "  - \"x y\"\n"
            "content_hash: \"0123abcd\"\n"
            "updated_at: \"2026-01-31 08:05:09 UTC\"\n"
            "---\n"
            "\n"
            "# 标题\n\n正文\n");
  const auto read = parse_wiki_page(text);
  ASSERT_TRUE(read);
  // What comes back is the adjusted page and not the input: the newlines in the title and the link
  // are spaces now, and the body starts at its heading and ends in exactly one newline. The other
  // fields survive unchanged.
  EXPECT_EQ(read->title, "知识 \"摄入\" 第二行");
  EXPECT_EQ(read->page_type, page.page_type);
  EXPECT_EQ(read->summary, page.summary);
  EXPECT_EQ(read->source_refs, page.source_refs);
  EXPECT_TRUE(read->topics.empty());
  EXPECT_EQ(read->links, std::vector<std::string>{"x y"});
  EXPECT_EQ(read->content_hash, page.content_hash);
  EXPECT_EQ(read->updated_at, page.updated_at);
  EXPECT_EQ(read->body, "# 标题\n\n正文\n");
}

TEST(KnowledgePaths, RelativePathsUseSlashesAndFallBackToTheWholePath) {
  // The base is matched by whole path components, so "/kbx/a.md" is not below "/kb" and is
  // returned in full, while the base itself gives an empty string. Dot segments are kept as
  // written, and the byte 0xff, which is not valid UTF-8, becomes U+FFFD.
  const struct {
    fs::path base;
    fs::path path;
    std::string expected;
  } cases[] = {
      {"/kb", "/kb/wiki/concepts/知识.md", "wiki/concepts/知识.md"},
      {"/kb/", "/kb/wiki/x.md", "wiki/x.md"},
      {"/kb", "/other/wiki/x.md", "/other/wiki/x.md"},
      {"/kb", "/kbx/a.md", "/kbx/a.md"},
      {"/kb", "/kb", ""},
      {"/kb", "/kb/./a/../b.md", "./a/../b.md"},
      {"/kb", std::string("/kb/bad\xff name.md"), "bad\uFFFD name.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(wiki_relative_path(c.base, c.path), c.expected) << c.path;
}

TEST(KnowledgePaths, PagePathsFromOutsideStayInsideTheWiki) {
  const KnowledgeLayout layout = knowledge_layout_at("/kb");
  // One leading "wiki/" is optional and is removed once, so "wiki/wiki/x.md" still points into a
  // wiki folder inside the wiki. "./wiki/index.md" does not begin with that prefix and is appended
  // whole. Absolute paths are refused even when they name a file within the wiki, as
  // "/kb/wiki/index.md" does.
  const struct {
    std::string asked;
    std::optional<std::string> file;  // nullopt: refused
  } cases[] = {
      {"wiki/concepts/x.md", "/kb/wiki/concepts/x.md"},
      {"concepts/x.md", "/kb/wiki/concepts/x.md"},
      {"./wiki/index.md", "/kb/wiki/./wiki/index.md"},
      {"wiki/wiki/x.md", "/kb/wiki/wiki/x.md"},
      {"wiki/../raw/sources/a.md", std::nullopt},
      {"concepts/../../secret", std::nullopt},
      {"..", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"/kb/wiki/index.md", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto file = wiki_file_from_page_path(layout, c.asked);
    if (c.file) {
      ASSERT_TRUE(file) << c.asked;
      EXPECT_EQ(file->string(), *c.file) << c.asked;
    } else {
      ASSERT_FALSE(file) << c.asked;
      EXPECT_EQ(render_app_error(file.error()), "参数不合法：引用路径不合法") << c.asked;
    }
  }
}

TEST(KnowledgeWrite, WritesBelowTheBaseAndCreatesFolders) {
  const TempDir repo;
  const fs::path wiki = repo / "wiki";
  // Not even the wiki folder exists yet, so the first write has to create the base as well. The
  // second replaces the content, and the third needs two more folder levels.
  ASSERT_TRUE(write_file_atomic(wiki, wiki / "index.md", "first"));
  ASSERT_TRUE(write_file_atomic(wiki, wiki / "index.md", "second"));
  ASSERT_TRUE(write_file_atomic(wiki, wiki / "concepts" / "deep" / "p.md", "page"));
  EXPECT_EQ(read_text(wiki / "index.md"), "second");
  EXPECT_EQ(read_text(wiki / "concepts" / "deep" / "p.md"), "page");
  EXPECT_EQ(names_in(wiki), (std::vector<std::string>{"concepts", "index.md"})) << "no temporary file stays";
}

TEST(KnowledgeWrite, RefusesEveryTargetOutsideTheBase) {
  const TempDir repo;
  const fs::path wiki = repo / "wiki";
  // The second and third targets begin with the wiki path and leave it through "..", so comparing
  // leading components is not enough. The "wikix" folder shares only leading characters. The base
  // itself names no file below it, with or without the trailing slash, and the last target is
  // relative.
  const fs::path targets[] = {
      repo / "index.md",
      wiki / ".." / "escaped.md",
      wiki / "concepts" / ".." / ".." / "escaped.md",
      repo / "wikix" / "a.md",
      wiki,
      fs::path(wiki.string() + "/"),
      "wiki/index.md",
  };
  for (const fs::path& target : targets) {
    const auto written = write_file_atomic(wiki, target, "x");
    ASSERT_FALSE(written) << target;
    EXPECT_EQ(render_app_error(written.error()), "内部错误：拒绝写入非契约路径：" + target.string());
  }
  // The wiki folder is absent too, so a refusal has to come before any folder is created.
  EXPECT_EQ(names_in(repo.path()), std::vector<std::string>{}) << "nothing was written or created";
}

// Keeps files written by this process below `bytes` for one scope; a longer write fails with
// EFBIG instead of killing the process.
class FileSizeLimit {
 public:
  // The default action of SIGXFSZ ends the process, so the signal is ignored before the limit goes
  // down. Only the soft limit changes, because an unprivileged process could not raise a lowered
  // hard limit again.
  explicit FileSizeLimit(rlim_t bytes) : old_handler_(::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undoes the constructor in reverse: the limit goes back up first, so the old signal action
  // never meets the lowered limit.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

TEST(KnowledgeWrite, AFailedWriteKeepsTheOldFileWhole) {
  const TempDir repo;
  const fs::path wiki = repo / "wiki";
  const fs::path target = wiki / "_meta" / "manifest.json";
  ASSERT_TRUE(write_file_atomic(wiki, target, "old content"));
  // Declared outside the block so the result outlives the limit. The limit applies to the whole
  // process, and the assertions below may send output to a file of their own.
  Result<void> written;
  {
    const FileSizeLimit limit(1024);
    // 65536 bytes against a limit of 1024, so the write fails part of the way through. Writing
    // straight into the target would leave it cut short or overwritten.
    written = write_file_atomic(wiki, target, std::string(64 * 1024, 'n'));
  }
  ASSERT_FALSE(written);
  EXPECT_TRUE(render_app_error(written.error()).starts_with("内部错误：写入文件失败："))
      << render_app_error(written.error());
  EXPECT_EQ(read_text(target), "old content");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"manifest.json"}) << "no temporary file stays";
}

}  // namespace
}  // namespace brenlo
