/*
 * Writes three Markdown pages of the wiki folder: an index, an overview with page counts, and a
 * log. The index and overview are rebuilt in full from the given pages, so whatever those files
 * held is replaced. The log instead is read, extended by one line and written back whole. Appends
 * to the same log must therefore not overlap, or the later write drops the other's line.
 */
#include "knowledge/ingest/generated_pages.h"

#include <array>
#include <map>
#include <string>
#include <system_error>
#include <utility>

#include "knowledge/store/knowledge_write.h"
#include "lib/text.h"
#include "lib/timestamp.h"
#include "platform/atomic_file.h"

namespace brenlo {
namespace {

// The index sections: page type -> heading, in the page folders' order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kIndexSections = {{
    {"entities", "实体"},
    {"concepts", "概念"},
    {"sources", "来源"},
    {"queries", "问题"},
    {"synthesis", "综述"},
    {"comparisons", "对比"},
}};

constexpr std::string_view kIndexHeader = "# 知识索引\n\n> 本文件由知识摄入流程自动生成，请勿手工编辑。\n\n";
constexpr std::string_view kEmptyIndexText = "当前尚无知识页面。请向 `raw/sources/` 投放资料后执行「开始摄入」。\n";
constexpr std::string_view kOverviewHeader = "# 知识库总览\n\n";
constexpr std::string_view kOverviewFooter = "\n索引详见 [[index]]；摄入历史见 [[log]]。\n";
constexpr std::string_view kLogHeader = "# 摄入日志\n\n";
constexpr std::string_view kLongDash = " — ";

// The wiki link target of a page: its path without every trailing ".md" and without "wiki/".
std::string_view link_target(std::string_view relative_path) {
  while (relative_path.ends_with(".md")) relative_path.remove_suffix(3);
  // Five is the length of "wiki/": "wiki/entities/a.md" becomes "entities/a". The result is a view
  // into the caller's path, not a copy.
  if (relative_path.starts_with("wiki/")) relative_path.remove_prefix(5);
  return relative_path;
}

// "|" would end the label of a wiki link early.
std::string link_label(std::string_view title) {
  std::string label(title);
  for (char& c : label) {
    if (c == '|') c = '-';
  }
  return label;
}

std::string_view first_line(std::string_view text) {
  // Without a newline, find gives npos and substr returns the whole text.
  return text.substr(0, text.find('\n'));
}

// Gives a line such as "- [[entities/a|A]] — summary". Only the summary's first line is used, so
// that further lines can't break the list.
void append_index_line(std::string& text, const ManifestEntry& page) {
  text.append("- [[").append(link_target(page.relative_path)).append("|").append(link_label(page.title));
  text.append("]]").append(kLongDash).append(first_line(page.summary)).append("\n");
}

void append_index_section(std::string& text, std::string_view page_type, std::string_view heading,
                          const std::vector<ManifestEntry>& pages) {
  // The heading waits for the first matching page, so a type without pages leaves no empty
  // section. Pages keep their order in `pages`.
  bool opened = false;
  for (const ManifestEntry& page : pages) {
    if (page.page_type != page_type) continue;
    if (!opened) text.append("## ").append(heading).append("\n\n");
    opened = true;
    append_index_line(text, page);
  }
  if (opened) text.append("\n");
}

std::string wiki_index_text(const std::vector<ManifestEntry>& pages) {
  std::string text(kIndexHeader);
  if (pages.empty()) return text.append(kEmptyIndexText);
  // A page whose type is not in kIndexSections gets no line here, though the overview still counts
  // it.
  for (const auto& [page_type, heading] : kIndexSections) append_index_section(text, page_type, heading, pages);
  return text;
}

std::string wiki_overview_text(const std::vector<ManifestEntry>& pages) {
  // The keys are views of text held by `pages`, so the map must not outlive it.
  std::map<std::string_view, std::size_t> per_type;  // byte order of the type texts
  for (const ManifestEntry& page : pages) ++per_type[page.page_type];
  std::string text(kOverviewHeader);
  text.append("- 页面总数：").append(std::to_string(pages.size())).append("\n");
  for (const auto& [page_type, count] : per_type) {
    text.append("- ").append(page_type).append("：").append(std::to_string(count)).append("\n");
  }
  return text.append(kOverviewFooter);
}

// The log as it stands, or its header when there is none yet (or it is not text).
Result<std::string> current_log(const KnowledgeLayout& layout) {
  std::string text;
  const std::error_code error = read_file(layout.log_md, text);
  // Only these two cases start a new log. Any other read error is returned, since a fresh header
  // would then overwrite a log that may still be good.
  if (error == std::errc::no_such_file_or_directory || (!error && !is_valid_utf8(text))) {
    return std::string(kLogHeader);
  }
  if (error) return fail(internal_error("读取摄入日志失败：" + error.message()));
  return text;
}

}  // namespace

Result<void> write_wiki_index(const KnowledgeLayout& layout, const std::vector<ManifestEntry>& pages) {
  return write_file_atomic(layout.wiki, layout.index_md, wiki_index_text(pages));
}

Result<void> write_wiki_overview(const KnowledgeLayout& layout, const std::vector<ManifestEntry>& pages) {
  return write_file_atomic(layout.wiki, layout.overview_md, wiki_overview_text(pages));
}

Result<void> append_ingest_log(const KnowledgeLayout& layout, std::string_view entry) {
  auto log = current_log(layout);
  if (!log) return fail(std::move(log.error()));
  // The entry is added as given, so it should be a single line to remain one list item.
  log->append("- ").append(now_utc_timestamp()).append(kLongDash).append(entry).append("\n");
  return write_file_atomic(layout.wiki, layout.log_md, *log);
}

}  // namespace brenlo
