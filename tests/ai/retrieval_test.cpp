/*
 * Follows a question on its way to the context given to the model. The question is split into
 * terms, the terms pick hints from the wiki index, and terms and hints together score each page.
 * The best pages are then packed as numbered blocks into a budget derived from the context size.
 * The first tests call these steps one by one on literal values, while the fixture tests write
 * real files into a temporary folder and run the whole path through retrieve_wiki_context.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "knowledge/retriever/page_scoring.h"
#include "knowledge/retriever/query_terms.h"
#include "knowledge/retriever/retrieve.h"
#include "knowledge/store/knowledge_layout.h"
#include "knowledge/store/wiki_page.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace brenlo {
namespace {

using testing::TempDir;
using Terms = std::vector<std::string>;

using testing::repeat;

// ASCII letters and digits form lower-cased words, and runs of CJK characters give overlapping
// pairs; the result is sorted without duplicates. "AB中文字" gives "ab", "中文" and "文字". A CJK
// character standing alone is kept as it is, and a comma ends a run, so "中文,中文" has no pair "文中".
// Other letters only separate: "café" leaves "caf".
TEST(RetrievalTerms, SplitsQuestionsIntoAsciiWordsAndCjkPairs) {
  const struct {
    const char* question;
    Terms terms;
  } cases[] = {
      {"?! ，。  ", {}},
      {"AB中文字", {"ab", "中文", "文字"}},
      {"rust 中 Go", {"go", "rust", "中"}},
      {"café au lait", {"au", "caf", "lait"}},
      {"Rust rust RUST r", {"r", "rust"}},
      {"ｙes x1", {"es", "x1"}},  // a full-width letter is no ASCII letter
      {"한국어 カタカナ", {"カタ", "カナ", "タカ", "국어", "한국"}},
      {"中文,中文", {"中文"}},
      {"Привет world", {"world"}},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_query_terms(c.question), c.terms) << c.question;
}

// The search goes on behind each hit, so "aaaa" holds "aa" at 0 and 2 but not at 1. The cap keeps
// a long repetitive page from outweighing the others, and an empty term counts nothing.
TEST(RetrievalScoring, CountsNonOverlappingHitsUpToTen) {
  const struct {
    std::string text;
    std::string term;
    std::size_t hits;
  } cases[] = {
      {"aaaa", "aa", 2},
      {"aaa", "aa", 1},
      {repeat("rust ", 25), "rust", 10},
      {"anything", "", 0},
      {"中文中文", "中文", 2},
      {"abc", "abcd", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(count_term_hits(c.text, c.term), c.hits) << c.text << " / " << c.term;
}

TEST(RetrievalScoring, IndexHintsTakeTheFirstLinkOfALineWhoseLabelHoldsATerm) {
  const std::string index =
      "- [[concepts/Rust|The RUST language]] and [[concepts/go|go]]\n"
      "- [[ concepts/Memory Safety ]]\n"
      "- [[concepts/go|Go lang]] ends without a close [[x\n"
      "- [[concepts/unrelated|nothing here]]\n"
      "- no link [[open only\n";
  // The hint is the link target with ".md" added, not the label that matched.
  EXPECT_EQ(collect_index_hints(index, {"rust"}), (Terms{"concepts/Rust.md"}));
  EXPECT_EQ(collect_index_hints(index, {"go"}), (Terms{"concepts/go.md"}));
  // Labels match without case; the target is trimmed and keeps its case.
  EXPECT_EQ(collect_index_hints(index, {"memory"}), (Terms{"concepts/Memory Safety.md"}));
  // Hints follow the order of the index lines, not of the terms. A term may match inside a word,
  // as "lang" does in "language", and a link without a label is matched by its target.
  EXPECT_EQ(collect_index_hints(index, {"lang", "safety"}),
            (Terms{"concepts/Rust.md", "concepts/Memory Safety.md", "concepts/go.md"}));
  EXPECT_EQ(collect_index_hints(index, {"python"}), Terms{});
}

// A title hit weighs 3, a summary hit 2 and a body hit 0.2. For "rust" that is 3 for the title, 4
// for two summary hits and 2 for 25 body hits capped at ten, 9 in all. Three hints naming the same
// page still add only 2, and a hint alone is enough to make a page a hit.
TEST(RetrievalScoring, WeighsTitleSummaryBodyAndAddsTheIndexBonusOnce) {
  const WikiPage page{.title = "Rust Guide", .summary = "rust and more RUST", .body = repeat("rust ", 25)};
  const struct {
    Terms terms;
    Terms hints;
    double score;
  } cases[] = {
      {{"rust"}, {}, 3 * 1 + 2 * 2 + 0.2 * 10},
      {{"guide", "rust"}, {}, 3 * 2 + 2 * 2 + 0.2 * 10},
      {{"rust"}, {"rust.md", "concepts/rust.md", "wiki/concepts/rust.md"}, 3 + 4 + 2 + 2},
      {{"python"}, {"concepts/rust.md"}, 2},
      {{"python"}, {"concepts/other.md"}, 0},
  };
  for (const auto& c : cases) {
    const auto hit = score_wiki_page("wiki/concepts/rust.md", page, c.terms, c.hints);
    // Zero in the table stands for no result at all: a page that scores nothing must not reach the
    // ranking.
    if (c.score == 0) {
      EXPECT_FALSE(hit.has_value());
    } else {
      ASSERT_TRUE(hit.has_value());
      EXPECT_DOUBLE_EQ(hit->score, c.score);
    }
  }
}

// The division drops the remainder, so 6003 gives 1500 and 6004 gives 1501. Results are held
// between 1500 and 12000, which makes 48000 the first size to reach the upper bound.
TEST(RetrievalBudget, IsAQuarterOfTheContextKeptWithinBounds) {
  const struct {
    std::uint32_t context_size;
    std::size_t budget;
  } cases[] = {{131072, 12000}, {32768, 8192}, {4096, 1500}, {0, 1500}, {48000, 12000}, {6003, 1500}, {6004, 1501}};
  for (const auto& c : cases) EXPECT_EQ(retrieval_budget(c.context_size), c.budget) << c.context_size;
}

class RetrievalOverWiki : public ::testing::Test {
 protected:
  RetrievalOverWiki() : layout_(knowledge_layout_at(repo_.path())) {}

  // Going through format_wiki_page gives the file the front matter that retrieval requires. Tests
  // that need a malformed page write it with repo_.write instead.
  void page(const std::string& relative, const std::string& title, const std::string& summary,
            const std::string& body) const {
    repo_.write(relative, format_wiki_page(WikiPage{.title = title, .summary = summary, .body = body}));
  }

  std::vector<std::string> cited_paths(const WikiContext& context) const {
    std::vector<std::string> paths;
    for (const Citation& citation : context.citations) paths.push_back(citation.relative_path);
    return paths;
  }

  // Must stay declared before layout_, which is built from its path: members are initialised in
  // the order of declaration.
  TempDir repo_;
  KnowledgeLayout layout_;
};

TEST_F(RetrievalOverWiki, NothingToFindGivesTheNoPagesContext) {
  const auto empty_wiki = retrieve_wiki_context(layout_, "what is rust", 131072);
  EXPECT_EQ(empty_wiki.text, kNoWikiPagesContext);
  EXPECT_TRUE(empty_wiki.citations.empty());

  page("wiki/concepts/rust.md", "Rust", "A language", "Rust is a language.");
  // The first question yields no terms and the second yields one that no page holds; both must end
  // in the same context.
  for (const char* question : {"?? ，", "python"}) {
    const auto context = retrieve_wiki_context(layout_, question, 131072);
    EXPECT_EQ(context.text, kNoWikiPagesContext) << question;
    EXPECT_TRUE(context.citations.empty()) << question;
  }
}

TEST_F(RetrievalOverWiki, BuildsNumberedBlocksAndCitationsInRankOrder) {
  // This page scores 3 + 2 + 0.2 = 5.2 and the next only 0.2 for its body, which fixes the order
  // of the blocks. The empty summary of the second still takes up a line in its block.
  page("wiki/concepts/rust.md", "Rust", "Rust summary", "Body about rust.");
  page("wiki/entities/mozilla.md", "Mozilla", "", "Started rust. " + repeat("x", 200));
  const auto context = retrieve_wiki_context(layout_, "Rust", 131072);
  // Page bodies end with the newline the page writer adds; each block adds two more.
  EXPECT_EQ(context.text,
            "[1] Rust (wiki/concepts/rust.md)\nRust summary\nBody about rust.\n\n\n"
            "[2] Mozilla (wiki/entities/mozilla.md)\n\nStarted rust. " + repeat("x", 200) + "\n\n\n");
  ASSERT_EQ(context.citations.size(), 2u);
  EXPECT_EQ(context.citations[0],
            (Citation{.n = 1, .title = "Rust", .relative_path = "wiki/concepts/rust.md", .excerpt = "Rust summary"}));
  // Without a summary the excerpt comes from the body, cut to 160 characters.
  EXPECT_EQ(context.citations[1].n, 2u);
  // The opening words are 14 characters long, so 146 more make 160; the ellipsis comes on top of
  // the limit.
  EXPECT_EQ(context.citations[1].excerpt, "Started rust. " + repeat("x", 146) + "…");
}

// Each file has the term in its title, so a missing one was ruled out by its place, its extension
// or its content and not by its score.
TEST_F(RetrievalOverWiki, OnlyPagesDirectlyInThePageFoldersAreCandidates) {
  page("wiki/concepts/a.md", "Rust a", "", "");
  page("wiki/synthesis/b.md", "Rust b", "", "");
  page("wiki/concepts/upper.MD", "Rust upper", "", "");
  page("wiki/concepts/nested/c.md", "Rust nested", "", "");
  page("wiki/overview.md", "Rust overview", "", "");
  page("wiki/drafts/d.md", "Rust drafts", "", "");
  // One file lacks front matter and the other is not valid UTF-8. Both are passed over without
  // spoiling the search for the remaining pages.
  repo_.write("wiki/concepts/broken.md", "title: Rust without front matter\n");
  repo_.write("wiki/concepts/latin1.md", "---\ntitle: Rust \xE9\n---\nbody\n");
  EXPECT_EQ(cited_paths(retrieve_wiki_context(layout_, "rust", 131072)),
            (Terms{"wiki/concepts/a.md", "wiki/synthesis/b.md"}));
}

TEST_F(RetrievalOverWiki, RanksByScoreThenPathAndKeepsSix) {
  // Written in reverse, so that the expected order cannot come from the order of creation. These
  // six score 3 each, behind 6 for best.md and 4 for indexed.md; the path breaks the tie, and g
  // and h fall outside the six.
  for (const char* name : {"h", "g", "f", "e", "d", "c"}) page(std::string("wiki/queries/") + name + ".md", "rust", "", "");
  page("wiki/queries/best.md", "rust rust", "", "");
  page("wiki/queries/indexed.md", "other", "rust", "");  // 2 for the summary, 2 for the index
  repo_.write("wiki/index.md", "- [[queries/indexed|Rust notes]]\n");
  EXPECT_EQ(cited_paths(retrieve_wiki_context(layout_, "rust", 131072)),
            (Terms{"wiki/queries/best.md", "wiki/queries/indexed.md", "wiki/queries/c.md", "wiki/queries/d.md",
                   "wiki/queries/e.md", "wiki/queries/f.md"}));
}

TEST_F(RetrievalOverWiki, TheFirstBlockOverBudgetEndsThePacking) {
  // Blocks measured in characters: each CJK body character is three bytes but one character.
  const std::string cjk_body = repeat("知", 1000);
  page("wiki/concepts/a.md", "知识 A", "", cjk_body);  // scores highest: the term is in its title
  page("wiki/concepts/b.md", "B", "", repeat("知识", 600));
  page("wiki/concepts/c.md", "C", "", "知识");

  // 4096 gives 1500 characters: A's block (about 930) fits, B's does not, and C, though small, is
  // not used after it.
  const auto small = retrieve_wiki_context(layout_, "知识", 4096);
  EXPECT_EQ(cited_paths(small), (Terms{"wiki/concepts/a.md"}));
  // The body is cut to 900 characters before its block is measured. These are 2700 bytes, so a
  // budget counted in bytes would refuse even this first block.
  EXPECT_NE(small.text.find(repeat("知", 900) + "…\n\n"), std::string::npos);
  EXPECT_EQ(small.text.find(repeat("知", 901)), std::string::npos);

  // With 12000 characters the same three blocks fit, which shows that the budget alone dropped B
  // and C above.
  const auto large = retrieve_wiki_context(layout_, "知识", 131072);
  EXPECT_EQ(cited_paths(large), (Terms{"wiki/concepts/a.md", "wiki/concepts/b.md", "wiki/concepts/c.md"}));
}

TEST_F(RetrievalOverWiki, AFirstBlockOverBudgetLeavesNoPages) {
  // Summary and body come to about 1600 characters, over the 1500 allowed. The block is not
  // shortened to fit, so the result is the same as when nothing was found.
  page("wiki/concepts/long.md", "rust", repeat("s", 700), repeat("b", 900));
  const auto context = retrieve_wiki_context(layout_, "rust", 4096);
  EXPECT_EQ(context.text, kNoWikiPagesContext);
  EXPECT_TRUE(context.citations.empty());
}

}  // namespace
}  // namespace brenlo
