/*
 * Answers a question with a numbered context by passing data through a chain of steps. The
 * question becomes terms, the terms pick hints from the index text, and the pages read from disk
 * are scored with both, ranked, and packed until the budget is used up. Pages are moved from step
 * to step rather than copied. No state is kept between calls, so edits to the wiki show up in the
 * next retrieval.
 */
#include "knowledge/retriever/retrieve.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "knowledge/retriever/query_terms.h"
#include "knowledge/store/knowledge_paths.h"
#include "lib/text.h"
#include "platform/atomic_file.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxHits = 6;
constexpr std::size_t kMinBudget = 1500;
constexpr std::size_t kMaxBudget = 12000;
constexpr std::size_t kContextExcerptChars = 900;
constexpr std::size_t kCitationExcerptChars = 160;

// The file's text, or nullopt when it cannot be read or is not UTF-8.
std::optional<std::string> read_text(const fs::path& path) {
  std::string text;
  // `read_file` yields a true value on failure, so the text is checked only after a successful
  // read.
  if (read_file(path, text) || !is_valid_utf8(text)) return std::nullopt;
  return text;
}

// A folder that cannot be opened adds nothing, and a listing that fails midway keeps the pages
// already added.
void load_folder_pages(const KnowledgeLayout& layout, const fs::path& folder,
                       std::vector<std::pair<std::string, WikiPage>>& pages) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return;
    const fs::path& path = entries->path();
    if (path.extension() != ".md") continue;
    const auto text = read_text(path);
    if (!text) continue;
    auto page = parse_wiki_page(*text);
    if (page) pages.emplace_back(wiki_relative_path(layout.root, path), std::move(*page));
  }
}

// Only the body is cut; title, path and summary go in whole, so a long summary can make a block
// exceed the budget by itself.
std::string context_block(std::uint64_t number, const RetrievalHit& hit) {
  const WikiPage& page = hit.page;
  return "[" + std::to_string(number) + "] " + page.title + " (" + hit.relative_path + ")\n" + page.summary + "\n" +
         truncate_chars(page.body, kContextExcerptChars) + "\n\n";
}

}  // namespace

// A context size of 8192 gives 2048; 4000 gives 1000, raised to 1500; 128000 gives 32000, lowered
// to 12000.
std::size_t retrieval_budget(std::uint32_t context_size) {
  return std::clamp<std::size_t>(context_size / 4, kMinBudget, kMaxBudget);
}

std::vector<std::pair<std::string, WikiPage>> load_wiki_candidates(const KnowledgeLayout& layout) {
  std::vector<std::pair<std::string, WikiPage>> pages;
  for (const std::string_view folder : kWikiPageFolders) load_folder_pages(layout, layout.wiki / folder, pages);
  // Directory listing order is unspecified; sorting by path makes the result repeatable.
  std::ranges::sort(pages, {}, &std::pair<std::string, WikiPage>::first);
  return pages;
}

std::vector<RetrievalHit> rank_wiki_pages(std::vector<std::pair<std::string, WikiPage>> candidates,
                                          const std::vector<std::string>& terms,
                                          const std::vector<std::string>& hints) {
  std::vector<RetrievalHit> hits;
  for (auto& [relative_path, page] : candidates) {
    // Path and page are moved out even when the page scores nothing, so a candidate must not be
    // read after this call.
    auto hit = score_wiki_page(std::move(relative_path), std::move(page), terms, hints);
    if (hit) hits.push_back(std::move(*hit));
  }
  // The sort is not stable, so the path decides between equal scores, including which of them
  // survive the cut to six.
  std::ranges::sort(hits, [](const RetrievalHit& a, const RetrievalHit& b) {
    return a.score != b.score ? a.score > b.score : a.relative_path < b.relative_path;
  });
  if (hits.size() > kMaxHits) hits.resize(kMaxHits);
  return hits;
}

WikiContext pack_wiki_context(const std::vector<RetrievalHit>& hits, std::size_t budget) {
  WikiContext context;
  std::size_t used_chars = 0;
  for (const RetrievalHit& hit : hits) {
    // The number comes from the citations already stored, which keeps block and citation numbers
    // equal.
    const std::uint64_t number = context.citations.size() + 1;
    std::string block = context_block(number, hit);
    const std::size_t block_chars = count_chars(block);
    // Packing stops instead of trying shorter pages further down, so rank order has no gaps. With
    // a budget of 1500, blocks of 800 and 750 characters total 1550, and only the first is kept.
    if (used_chars + block_chars > budget) break;
    used_chars += block_chars;
    context.text += block;
    // A page without a summary is cited by the start of its body.
    const std::string& excerpt_source = hit.page.summary.empty() ? hit.page.body : hit.page.summary;
    context.citations.push_back(Citation{
        .n = number,
        .title = hit.page.title,
        .relative_path = hit.relative_path,
        .excerpt = truncate_chars(excerpt_source, kCitationExcerptChars),
    });
  }
  if (context.text.empty()) context.text = kNoWikiPagesContext;
  return context;
}

WikiContext retrieve_wiki_context(const KnowledgeLayout& layout, std::string_view question,
                                  std::uint32_t context_size) {
  const std::vector<std::string> terms = extract_query_terms(question);
  // Without terms no page could score, so the disk is not read and the fixed no-pages text
  // results.
  if (terms.empty()) return pack_wiki_context({}, 0);
  const auto index_text = read_text(layout.index_md);
  // An unreadable index costs pages only their bonus; they are still found by their own text.
  const std::vector<std::string> hints = index_text ? collect_index_hints(*index_text, terms) : std::vector<std::string>{};
  return pack_wiki_context(rank_wiki_pages(load_wiki_candidates(layout), terms, hints), retrieval_budget(context_size));
}

}  // namespace brenlo
