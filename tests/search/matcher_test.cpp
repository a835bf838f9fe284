/*
 * Checks the text side of the search, from folding and splitting up to the matches of a whole
 * file, on strings alone without touching the disk. A keyword becomes a matcher of terms, and
 * match_file applies it to the part of a note that the chosen field stands for: lines, sections,
 * tags, path or name. The helpers run and lines_of wrap that path and reduce a result to its line
 * numbers. The lower layers (folding, substring search, line classes, headings, snippets, tags)
 * have their own tests, several of which compare a fast routine with a plain one.
 */
#include <gtest/gtest.h>

#include "lib/text.h"
#include "search/matcher/case_fold.h"
#include "search/matcher/headings.h"
#include "search/matcher/lines.h"
#include "search/matcher/matcher.h"
#include "search/matcher/snippet.h"
#include "search/matcher/substring.h"
#include "search/matcher/tags.h"
#include "support/wiki_link_tag_cases.h"

namespace brenlo::search {
namespace {

const IndexFileRecord kNote{"note.md", "/repo/docs/note.md", "docs/note.md"};

std::optional<FileMatches> run(SearchField field, std::string_view text, std::string_view keyword,
                               bool case_sensitive = false, std::uint64_t max_per_file = 20) {
  // Case sensitivity goes to both the matcher and the options, so the two cannot disagree.
  const KeywordMatcher matcher = build_keyword_matcher(keyword, case_sensitive);
  MatchOptions options;
  options.max_per_file = max_per_file;
  options.case_sensitive = case_sensitive;
  return match_file(field, kNote, MatchText{text, std::nullopt}, matcher, options);
}

// No result gives an empty list. A match without a line number shows as 0, which cannot be
// mistaken for a line, as lines count from 1.
std::vector<std::uint64_t> lines_of(const std::optional<FileMatches>& result) {
  std::vector<std::uint64_t> lines;
  if (result) {
    for (const SearchMatch& match : result->matches) lines.push_back(match.line.value_or(0));
  }
  return lines;
}

TEST(Keyword, TermsSplitAtUnicodeSpaceAndMatchInAnyOrderAndCase) {
  EXPECT_EQ(split_terms(" Alpha\u3000beta\t\u00A0gamma "),
            (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  EXPECT_TRUE(split_terms(" \u3000\t").empty());
  const KeywordMatcher matcher = build_keyword_matcher("Alpha beta", false);
  EXPECT_TRUE(text_matches(matcher, "BETA then alpha"));
  EXPECT_FALSE(text_matches(matcher, "alpha only"));
  EXPECT_FALSE(text_matches(build_keyword_matcher("Alpha", true), "alpha"));
  // A keyword without terms matches nothing, although "all terms are found" would be true for it.
  EXPECT_FALSE(text_matches(build_keyword_matcher("   ", false), "anything"));
}

TEST(Keyword, EveryLineMatchesItsOwnTextAsKeyword) {
  // Folding works character by character, so a keyword taken from a line always finds the line,
  // final sigma and all.
  for (std::string_view line : {"ΟΔΟΣ", "οδός", "Straße İstanbul", "KELVIN \u212A", "ǅungla"}) {
    for (bool case_sensitive : {false, true}) {
      EXPECT_EQ(lines_of(run(SearchField::Line, line, line, case_sensitive)), std::vector<std::uint64_t>{1})
          << line;
    }
  }
  // The capital sigma in the text has to meet the final sigma in the keyword, so both must fold to
  // the same letter.
  EXPECT_EQ(lines_of(run(SearchField::Line, "ΟΔΟΣ", "οδος")), std::vector<std::uint64_t>{1});
  EXPECT_EQ(lines_of(run(SearchField::Line, "Ünïcode ÉTÉ", "été")), std::vector<std::uint64_t>{1});
}

TEST(Substring, NocaseSearchFindsEveryPositionAnExactFoldedSearchFinds) {
  // The second text is long enough for the wide blocks, with matches at and across their edges.
  const std::string line = "xx The quick brown FOX jumps over the lazy dog; fox-trot. 中文 FoX";
  for (const std::string& hay : {line, line + line + "Fox" + line + "中文 FOX"}) {
    // find_exact on the folded text is the reference. Positions can be compared because folding
    // these texts changes no byte length: only ASCII letters have case here.
    const std::string folded = fold_text(hay);
    for (std::string needle : {"fox", "the", "g;", "x", "中文 fox", "-trot.", "zzz", "dog; fox-trot. 中文"}) {
      // The start runs up to and including the end of the text, where there is nothing left to
      // find.
      for (std::size_t from = 0; from <= hay.size(); ++from) {
        ASSERT_EQ(find_ascii_nocase(hay, needle, from), find_exact(folded, needle, from))
            << needle << " from " << from;
      }
    }
  }
  // These two differ in the same single bit as "A" and "a", so a search that ignored that bit for
  // every byte would match them.
  EXPECT_EQ(find_ascii_nocase("@", "`"), kNotFound);  // only letters ignore case
}

TEST(CaseFold, TheQuickTestOfATextAgreesWithFoldingEachCodePoint) {
  // Every code point beyond ASCII, alone and after ASCII text (the quick paths read blocks).
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    // Surrogates have no UTF-8 form, so there is no text to test.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string text;
    append_utf8(text, cp);
    // The question is whether folding changes anything beyond ASCII letters. The capitals in
    // "Plain ASCII" therefore do not count, and the answer rests on this one code point.
    const bool expected = fold_code_point(cp) == cp;
    ASSERT_EQ(folds_as_ascii(text), expected) << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(folds_as_ascii("Plain ASCII " + text + "，"), expected) << std::hex << static_cast<std::uint32_t>(cp);
    // Inside a whole block, after a Chinese character that straddles the first block's end.
    ASSERT_EQ(folds_as_ascii("abcdefghijklmn中" + text + "0123456789abcdef"), expected)
        << std::hex << static_cast<std::uint32_t>(cp);
  }
}

TEST(CaseFold, AFullWidthCapitalFoldsWhereverItStandsInABlock) {
  // The blocks look at the two bytes after them: a capital whose lead ends a block still counts.
  const std::string after = "0123456789abcdef0123456789abcdef";
  // The nine bytes of "中文，" follow the shift, so the tested letter starts at bytes 9 to 26 and
  // meets each offset within a block of 16.
  for (std::size_t shift = 0; shift < 18; ++shift) {
    const std::string before = std::string(shift, 'a') + "中文，";
    EXPECT_FALSE(folds_as_ascii(before + "Ａ" + after)) << shift;
    EXPECT_FALSE(folds_as_ascii(before + "Ｚ" + after)) << shift;
    // ［ comes right after Ｚ in Unicode and ｀ right before ａ, so this catches a range of capitals
    // that ends too late.
    EXPECT_TRUE(folds_as_ascii(before + "ａ［｀" + after)) << shift;
  }
}

TEST(Lines, FrontMatterFencesAndLineEnds) {
  auto lines = classify_lines("---\ntitle: x\n---\nplain\r\n```sh\n# comment\n~~~\nafter\n");
  ASSERT_EQ(lines.size(), 8u);
  // Both "---" lines belong to the front matter and both fence lines to the code, so the marks
  // change only on the line after the closing one.
  const bool front[] = {true, true, true, false, false, false, false, false};
  const bool code[] = {false, false, false, false, true, true, true, false};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].front_matter, front[i]) << i;
    EXPECT_EQ(lines[i].code, code[i]) << i;
  }
  EXPECT_EQ(lines[3].text, "plain");
  // A line end closes a line and does not open another: two lines here, three empty ones in the
  // next check, and none for an empty text.
  EXPECT_EQ(split_lines("a\r\nb\n").size(), 2u);
  EXPECT_EQ(split_lines("\n\n\n").size(), 3u);
  EXPECT_TRUE(split_lines("").empty());

  std::string unclosed = "---\n";
  for (int i = 0; i < 405; ++i) unclosed += "key: value\n";
  const auto long_lines = classify_lines(unclosed);
  // Front matter that is not closed stops by itself: the opening line and the 400 after it
  // (indexes 0 to 400) are marked, and index 401 is ordinary text again.
  EXPECT_TRUE(long_lines[400].front_matter);
  EXPECT_FALSE(long_lines[401].front_matter);
}

// A scan that passes over lines counts them without classifying them, and must land on the same
// line, with the same code mark, as classifying every line would.
TEST(Lines, PassingOverLinesLandsWhereClassifyingEveryLineDoes) {
  std::string text = "first\n";
  // "first" is index 0, so i is also the line's index in every. The single ~ in the ordinary lines
  // must not be taken for a fence.
  for (int i = 1; i < 1500; ++i) {
    if (i == 900) text += "```\n";
    else if (i == 1100) text += "~~~\n";
    else if (i % 250 == 0) text += "## part " + std::to_string(i) + "\n";
    else text += "line " + std::to_string(i) + " of the note, ~" + std::to_string(i % 7) + "\n";
  }
  const std::vector<ClassifiedLine> every = classify_lines(text);
  for (const std::optional<char> stop : {std::optional<char>(), std::optional<char>('#')}) {
    for (const std::size_t target : {1u, 2u, 17u, 300u, 899u, 900u, 1000u, 1200u, 1499u}) {
      LineClassifier lines(text, false);
      ASSERT_NE(lines.at(0), nullptr);
      // The pass may stop before the target, for instance at a line with the stop character, so
      // the loop classifies what is left. If it went past the target, the loop would not run and
      // line would stay null.
      const std::size_t index = lines.pass_lines_before(every[target].offset, stop);
      const ClassifiedLine* line = nullptr;
      for (std::size_t i = index; i <= target; ++i) line = lines.at(i);
      ASSERT_NE(line, nullptr) << target;
      EXPECT_EQ(line->offset, every[target].offset) << target;
      EXPECT_EQ(line->code, every[target].code) << target;
    }
  }
}

TEST(Headings, LevelsTitlesAndChains) {
  struct Case {
    std::string_view line;
    int level;  // 0: no heading
    std::string_view text;
  };
  // No space is needed after the marks, closing marks stay in the title and spaces at the end go.
  // Seven marks, a leading space or an empty title make no heading.
  const Case cases[] = {{"# Title", 1, "Title"}, {"#Title", 1, "Title"}, {"### C ##", 3, "C ##"},
                        {"####### seven", 0, ""}, {" # indented", 0, ""}, {"#   ", 0, ""},
                        {"###### six  ", 6, "six"}};
  for (const Case& c : cases) {
    const auto heading = parse_heading(c.line);
    EXPECT_EQ(heading.has_value(), c.level != 0) << c.line;
    if (heading) {
      EXPECT_EQ(heading->level, c.level);
      EXPECT_EQ(heading->text, c.text);
    }
  }
  HeadingStack stack;
  push_heading(stack, {1, "A"});
  push_heading(stack, {3, "C"});
  EXPECT_EQ(heading_chain(stack), (std::vector<std::string>{"A", "C"}));
  // A new heading removes those of its own level or deeper: level 2 takes out "C" at level 3 and
  // leaves "A". The gap between levels 1 and 3 before it is not filled.
  push_heading(stack, {2, "B"});
  EXPECT_EQ(heading_chain(stack), (std::vector<std::string>{"A", "B"}));
}

TEST(Snippet, CutsByCharactersWithAnEllipsis) {
  const std::string exact(240, 'a');
  EXPECT_EQ(build_snippet(exact, 240), exact);
  std::string cjk;
  for (int i = 0; i < 241; ++i) cjk += "中";
  const std::string cut = build_snippet(cjk, 240);
  EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
  // The ellipsis counts toward the limit: 239 characters and the "…" make 240, at three bytes
  // each.
  EXPECT_EQ(cut.size(), 239u * 3 + 3);
}

TEST(Tags, FrontMatterListsAndInlineWords) {
  std::vector<TagOccurrence> tags;
  parse_tag_list("[alpha, \"beta\"]", 2, tags);
  // The full-width comma separates tags too. The call appends to the same vector, so its tags are
  // at 2 and 3.
  parse_tag_list("a，b", 3, tags);
  ASSERT_EQ(tags.size(), 4u);
  EXPECT_EQ(tags[1].text, "beta");
  EXPECT_EQ(tags[3].text, "b");

  struct Case {
    std::string_view line;
    std::vector<std::string> tags;
  };
  // An underscore ends a tag and a hyphen does not; the mark must not follow a letter or another
  // mark. Link definitions and link targets give no tags, but "[x] #real: y" is no definition, as
  // its colon does not follow the bracket.
  const Case cases[] = {{"(#中文标签)", {"中文标签"}}, {"#a_b", {"a"}}, {"#tag-name x", {"tag-name"}},
                        {"a#b", {}}, {"##b", {}}, {"# Title", {}}, {"x #one #two.", {"one", "two"}},
                        {"[#in] （#全角）", {"in]", "全角"}},
                        {"[x]: #eventtarget-error-handling", {}}, {"  [x]: <a.md> 'see #b'", {}},
                        {"[a](#frag) [b]( #frag) #real", {"real"}}, {"[x] #real: y", {"real"}}};
  for (const Case& c : cases) {
    std::vector<TagOccurrence> found;
    scan_inline_tags(c.line, 1, found);
    std::vector<std::string> texts;
    for (const auto& tag : found) texts.push_back(tag.text);
    EXPECT_EQ(texts, c.tags) << c.line;
  }
}

TEST(Tags, NoneInsideWikiLinks) {
  for (const brenlo::testing::WikiLinkTagCase& c : brenlo::testing::wiki_link_tag_cases()) {
    std::vector<TagOccurrence> found;
    scan_inline_tags(c.line, 1, found);
    std::vector<std::string> texts;
    for (const auto& tag : found) texts.push_back(tag.text);
    EXPECT_EQ(texts, c.tags) << c.line;
  }
  // A link to a heading makes no hit for that heading's name.
  EXPECT_FALSE(run(SearchField::Tag, "See [[#Mobile|on phones]].\n", "mobile").has_value());
  // Only the link is passed over: the tag after its closing brackets still counts, in either case.
  EXPECT_TRUE(run(SearchField::Tag, "See [[#Mobile|on phones]]. #mobile\n", "mobile").has_value());
}

TEST(MatchFile, TagFieldReadsFrontMatterThenInlineTags) {
  const std::string text =
      "---\nTags:\n  - one\n  - two, three\ntitle: x\n  - four\n---\ntags: body\n(#one) and #one\n";
  const auto result = run(SearchField::Tag, text, "o");
  EXPECT_EQ(lines_of(result), (std::vector<std::uint64_t>{3, 4, 9, 9}));  // one, two, one, one
  EXPECT_EQ(result->matches[2].snippet, "(#one) and #one");
  // A front matter tag has no heading at all, unlike a line before the first heading, which has an
  // empty chain.
  EXPECT_FALSE(result->matches[0].heading.has_value());
  EXPECT_FALSE(run(SearchField::Tag, text, "body").has_value());
  EXPECT_FALSE(run(SearchField::Tag, text, "four").has_value());
}

TEST(MatchFile, LineFieldSkipsFrontMatterAndCodeButFollowsCodeHeadings) {
  const std::string text =
      "---\nkey: needle\n---\n# Top\n```sh\n# comment needle\n```\nneedle here\n## Sub\nNEEDLE again\n";
  const auto result = run(SearchField::Line, text, "needle");
  ASSERT_EQ(lines_of(result), (std::vector<std::uint64_t>{8, 10}));
  // The "#" line inside the fence is not a match itself, yet it counts as a level 1 heading here
  // and so replaces "Top" in the chain.
  EXPECT_EQ(result->matches[0].heading, std::vector<std::string>{"comment needle"});
  // The snippet is the matching line with one neighbour on each side, whatever kind of lines those
  // are.
  EXPECT_EQ(result->matches[0].snippet, "```\nneedle here\n## Sub");
  EXPECT_EQ(result->matches[1].heading, (std::vector<std::string>{"comment needle", "Sub"}));
  EXPECT_EQ(run(SearchField::Line, "needle", "needle")->matches[0].heading, std::vector<std::string>{});

  const auto capped = run(SearchField::Line, text, "needle", false, 1);
  EXPECT_EQ(capped->matches.size(), 1u);
  EXPECT_TRUE(capped->truncated);
  // Exactly as many matches as the limit is not truncated; there has to be one more.
  EXPECT_FALSE(run(SearchField::Line, text, "needle", false, 2)->truncated);
  EXPECT_FALSE(run(SearchField::Line, text, "NEEDLE", true, 2)->truncated);
  // A fence opened with ``` is closed by ~~~.
  EXPECT_EQ(lines_of(run(SearchField::Line, "```\nx\n~~~\nx\n", "x")), std::vector<std::uint64_t>{4});
}

TEST(MatchFile, LongLineSnippetIsCutAfterItsNeighbours) {
  const std::string long_line = "key " + std::string(296, 'z');
  const auto result = run(SearchField::Line, "before\n" + long_line + "\nafter\n", "key");
  // The limit of 240 applies to the joined lines. "before\n" uses 7 of the 239 characters kept, so
  // 232 of the long line remain and "after" is lost.
  const std::string expected = ("before\n" + long_line).substr(0, 239) + "\u2026";
  EXPECT_EQ(result->matches[0].snippet, expected);
}

TEST(MatchFile, SectionFieldGivesOneMatchPerSection) {
  const std::string text =
      "intro word\n# Alpha\nbody word\nword again\n# Word title\nx\n```\n# word code\n```\n## Deep\nword\n";
  const auto result = run(SearchField::Section, text, "word");
  ASSERT_EQ(lines_of(result), (std::vector<std::uint64_t>{1, 3, 5, 11}));
  EXPECT_EQ(result->matches[0].heading, std::vector<std::string>{});
  EXPECT_EQ(result->matches[1].heading, std::vector<std::string>{"Alpha"});
  EXPECT_EQ(result->matches[2].heading, std::vector<std::string>{"Word title"});
  EXPECT_EQ(result->matches[3].heading, (std::vector<std::string>{"Word title", "Deep"}));
}

TEST(MatchFile, PathAndFileFieldsNeedNoText) {
  const KeywordMatcher docs = build_keyword_matcher("docs", false);
  MatchOptions one;
  one.max_per_file = 1;
  const auto path = match_file(SearchField::Path, kNote, std::nullopt, docs, one);
  ASSERT_EQ(path->matches.size(), 1u);
  EXPECT_EQ(path->matches[0].snippet, "docs/note.md");
  EXPECT_TRUE(path->truncated);
  // "docs" occurs in the relative and in the absolute path, hence two matches; the limit of one
  // above kept the relative path and reported the rest as truncated.
  EXPECT_EQ(match_file(SearchField::Path, kNote, std::nullopt, docs, MatchOptions{})->matches.size(), 2u);

  const IndexFileRecord readme{"README.md", "/r/README.md", "README.md"};
  const auto file = match_file(SearchField::File, readme, std::nullopt, build_keyword_matcher("readme", false),
                               MatchOptions{});
  // The name is in both paths as well, but this field looks at the file name alone and so gives
  // one match.
  ASSERT_EQ(file->matches.size(), 1u);
  EXPECT_EQ(file->matches[0].snippet, "README.md");
  EXPECT_FALSE(file->matches[0].line.has_value());
  EXPECT_FALSE(match_file(SearchField::File, readme, std::nullopt, build_keyword_matcher("Readme", true),
                          MatchOptions{}).has_value());
  // A field that needs the text gives no result when there is none.
  EXPECT_FALSE(match_file(SearchField::Line, readme, std::nullopt, docs, MatchOptions{}).has_value());
}

}  // namespace
}  // namespace brenlo::search
