// Retrieval for a chat question: the wiki pages that best match it, packed into a numbered
// context text within a character budget, with one citation per numbered block. Lexical and
// index-free: every question reads index.md and every page of the six page folders afresh.
// Nothing here fails: unreadable files are skipped, and no match gives a fixed no-pages text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "knowledge/retriever/citation.h"
#include "knowledge/retriever/page_scoring.h"
#include "knowledge/store/knowledge_layout.h"

namespace brenlo {

// The context when no page is packed.
inline constexpr std::string_view kNoWikiPagesContext = "（知识库中没有与问题相关的页面）\n";

struct WikiContext {
  std::string text;                 // blocks "[n] title (path)\nsummary\nexcerpt\n\n", in rank order
  std::vector<Citation> citations;  // one per block, numbered from 1
};

// The context's size in characters: context_size / 4, kept between 1500 and 12000.
std::size_t retrieval_budget(std::uint32_t context_size);

// The pages of the six page folders (directly in them, extension exactly "md", valid UTF-8 text
// that parses as a page), sorted by relative path.
std::vector<std::pair<std::string, WikiPage>> load_wiki_candidates(const KnowledgeLayout& layout);

// Scores the candidates and keeps the best six: score descending, then relative path ascending.
std::vector<RetrievalHit> rank_wiki_pages(std::vector<std::pair<std::string, WikiPage>> candidates,
                                          const std::vector<std::string>& terms,
                                          const std::vector<std::string>& hints);

// Packs the hits in order, each body cut to 900 characters; the first block that would take the
// context over `budget` characters ends the packing. kNoWikiPagesContext when nothing fits.
WikiContext pack_wiki_context(const std::vector<RetrievalHit>& hits, std::size_t budget);

// The whole retrieval for one (trimmed) question.
WikiContext retrieve_wiki_context(const KnowledgeLayout& layout, std::string_view question,
                                  std::uint32_t context_size);

}  // namespace brenlo
