/*
 * Checks what the text of one note becomes: its title, headings, slugs, tags, links and counts.
 * Tests send literal text through analyze(), which unwraps the Result of analyze_file, and compare
 * fields of the record. The test of hostile text calls analyze_file itself because it needs the
 * error, and the last table calls mask_code, the step that blanks out code. Table rows are
 * independent of one another, and a failing row prints its text.
 */
#include <gtest/gtest.h>

#include "analysis/file_analyzer.h"
#include "analysis/text_util.h"
#include "support/wiki_link_tag_cases.h"

namespace brenlo::analysis {
namespace {

// On an error this records a failure and returns an empty record, so a test that indexes into
// headings or links has to check their size with ASSERT first.
NoteAnalysis analyze(const std::string& text, const std::string& path = "dir/Note.md",
                     AnalysisOptions options = default_analysis_options()) {
  Result<NoteAnalysis> result = analyze_file(options, text, path);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
  return result ? *result : NoteAnalysis{};
}

std::vector<std::string> heading_texts(const NoteAnalysis& note) {
  std::vector<std::string> texts;
  for (const NoteHeading& heading : note.headings) texts.push_back(heading.text);
  return texts;
}

std::vector<std::string> slugs(const NoteAnalysis& note) {
  std::vector<std::string> out;
  for (const NoteHeading& heading : note.headings) out.push_back(heading.slug);
  return out;
}

TEST(AnalyzeFile, WritesTheRecordWithItsKeysInOrder) {
  const NoteAnalysis note = analyze("---\ntitle: T\n---\n# H\nSee [[b]] #tag\n", "a\\b.md");
  // Size and lines cover the whole note, 36 bytes and five line feeds plus one; characters cover
  // only the 19 after the front matter. The backslash in the path comes out as a slash.
  EXPECT_EQ(dump_compact(to_json(note)),
            R"({"path":"a/b.md","name":"b.md","title":"T","size":36,"lines":6,"characters":19,"words":4,)"
            R"("headings":[{"level":1,"text":"H","slug":"h","line":4}],"tags":["tag"],"frontMatter":{"title":"T"},)"
            R"("internalLinks":[{"raw":"[[b]]","target":"b","label":"b","anchor":null,"kind":"WIKI","line":5}],)"
            R"("internalLinkTargets":["b"],"internalLinkCount":1,"internalLinkOccurrences":1,)"
            R"("excludedLinks":{"image":0,"external":0,"absolute":0,"anchor":0,"asset":0,"empty":0,"other":0},)"
            R"("images":0,"codeBlocks":0,"codeLines":0})");
}

TEST(AnalyzeFile, CountsLinesCharactersAndSize) {
  const struct {
    std::string text;
    // Size is in bytes of the whole text, a byte order mark included; characters leave out that
    // mark and the front matter. CRLF counts as one character and one line break, and a lone CR
    // also breaks a line, so "a\r\rb" has 3 lines and 4 characters. Each Chinese or Japanese
    // character is a word, but its punctuation is not: 14 characters less two marks give 12.
    // Fenced code counts as characters, not as words.
    std::uint64_t size, lines, characters, words;
  } cases[] = {
      {"", 0, 0, 0, 0},
      {"\xEF\xBB\xBF", 3, 0, 0, 0},
      {"a\n\n", 3, 3, 3, 1},
      {"a\r\n\r\n", 5, 3, 3, 1},
      {"a\r\rb", 4, 3, 4, 2},
      {"\xEF\xBB\xBF" "a\r\n\rb\r", 9, 4, 5, 2},
      {"中文 words", 12, 1, 8, 3},
      {"---\nk: v\n---\nab", 15, 4, 2, 1},
      {"日本語のカタカナ、ひらがな。", 42, 1, 14, 12},
      {"don't snake_case café 42", 25, 1, 24, 5},
      {"$x_1 + y$ is $5 and $6 dollars", 30, 1, 30, 3},
      {"```\ncode words here\n```\nafter", 29, 4, 29, 1},
  };
  for (const auto& c : cases) {
    const NoteAnalysis note = analyze(c.text);
    EXPECT_EQ(note.size, c.size) << c.text;
    EXPECT_EQ(note.lines, c.lines) << c.text;
    EXPECT_EQ(note.characters, c.characters) << c.text;
    EXPECT_EQ(note.words, c.words) << c.text;
  }
}

TEST(AnalyzeFile, EmptyNoteTakesItsTitleFromTheFileName) {
  const NoteAnalysis note = analyze("", "x/My.Note.md");
  // Only the last extension is cut off, so the inner dot stays.
  EXPECT_EQ(note.title, "My.Note");
  EXPECT_EQ(note.name, "My.Note.md");
  EXPECT_TRUE(note.headings.empty());
  EXPECT_TRUE(note.tags.empty());
  EXPECT_EQ(note.front_matter.dump(), "{}");
}

TEST(AnalyzeFile, FindsHeadingsOutsideCode) {
  // A heading needs one to six hashes at the very start of the line, then a blank and some text.
  // Closing hashes are dropped even when they touch the word, so "C#" becomes "C", but a hash with
  // text after it stays.
  const struct {
    const char* text;
    std::vector<std::string> headings;
  } cases[] = {
      {"# Title #", {"Title"}},
      {"## C#", {"C"}},
      {"#Title", {}},
      {"####### x", {}},
      {"#  ", {}},
      {" # indented", {}},
      {"###### six ##  ", {"six"}},
      {"# a # b", {"a # b"}},
      {"```\n# in code\n```\n# out", {"out"}},
      {"`# inline`", {}},
      {"~~~\n# a\n```\n# b\n~~~\n# c", {"c"}},  // tildes are not closed by backticks
  };
  for (const auto& c : cases) EXPECT_EQ(heading_texts(analyze(c.text)), c.headings) << c.text;
}

TEST(AnalyzeFile, GivesHeadingsUniqueSlugs) {
  EXPECT_EQ(slugs(analyze("# Intro\n## Intro\n# !!!\n# ???\n# Ünïcode Tëst\n# A\n# A-1\n# A")),
            (std::vector<std::string>{"intro", "intro-1", "section", "section-1", "ncode-tst", "a", "a-1", "a-1"}));
  EXPECT_EQ(slugs(analyze("# 中文 标题\n# Hello,   World!\n# -x- \n# こんにちは")),
            (std::vector<std::string>{"中文-标题", "hello-world", "-x-", "section"}));
}

TEST(AnalyzeFile, NumbersHeadingLinesFromTheStartOfTheNote) {
  const NoteAnalysis note = analyze("---\na: 1\nb: 2\n---\n\n# First\n");
  ASSERT_EQ(note.headings.size(), 1u);
  EXPECT_EQ(note.headings[0].line, 6u);
}

TEST(AnalyzeFile, MasksFencesOfTheSameCharacterAndLength) {
  // Three backticks cannot close a fence of four, so ```js is content of the first block. The last
  // fence is never closed and runs to the end, which makes two blocks. Fence lines themselves are
  // not counted as code lines.
  const NoteAnalysis note = analyze("````\n```js\n# no\n````\n# yes\n```\nopen to the end\n#no");
  EXPECT_EQ(heading_texts(note), std::vector<std::string>{"yes"});
  EXPECT_EQ(note.code_blocks, 2u);
  EXPECT_EQ(note.code_lines, 4u);  // «```js», «# no», «open to the end», «#no»
  // A closing fence needs nothing but blanks after its run.
  EXPECT_EQ(analyze("```\n``` x\n```\nafter").code_lines, 1u);
}

TEST(AnalyzeFile, ChoosesTheTitle) {
  // The order is a front matter title, then the first level-one heading, then the file name. A
  // title that is blank or not text is passed over, and the key is case-sensitive, so "Title" is
  // not found.
  const struct {
    const char* text;
    const char* title;
  } cases[] = {
      {"---\ntitle: \"  Front  \"\n---\n# Heading", "Front"},
      {"---\ntitle: \"  \"\n---\n## Two\n# One\n# Later", "One"},
      {"---\ntitle: 42\n---\n# One", "One"},
      {"---\nTitle: x\n---\nbody", "Note"},
      {"## Only level two", "Note"},
  };
  for (const auto& c : cases) EXPECT_EQ(analyze(c.text).title, c.title) << c.text;
}

TEST(AnalyzeFile, CollectsTagsFromFrontMatterAndBody) {
  // Front matter tags come first, and the body adds only new ones: a and b, then c. Case makes a
  // difference here. In the body a tag must not follow a letter or another hash, and digits alone
  // are no tag, so #123 falls out and #2024a stays. A bare number as the value of tags gives
  // nothing, but as a list item it becomes text.
  const struct {
    const char* text;
    std::vector<std::string> tags;
  } cases[] = {
      {"---\ntags: [a, a, \"#b\"]\n---\n#b #c #a", {"a", "b", "c"}},
      {"#A #a", {"A", "a"}},
      {"##x a#x #123 #2024a #中文 #a/b-c_d", {"2024a", "中文", "a/b-c_d"}},
      {"---\ntags: one, two\u3000three\n---\n", {"one", "two", "three"}},
      {"---\ntags: [1, true, null, 1.5, \"#\", \" # \"]\n---\n", {"1", "true", "1.5", "#"}},
      {"---\ntags:\n  - x\n  - 7\n---\n", {"x", "7"}},
      {"---\ntags: 5\n---\n", {}},
      {"```\n#code\n```\n`#inline` #real", {"real"}},
      {"# Heading\n#tag", {"tag"}},
      // A link's address is no tag; a tag beside it still is.
      {"[x]: #eventtarget-error-handling\n#real", {"real"}},
      {"   [x]: other.md 'about #title'\n", {}},
      {"[x]:\n  #next-line-destination", {}},
      {"[a]( #frag) [b](\n#frag2) #real", {"real"}},
      {"see [a](#frag) and <#auto> [[Target#Heading]] #real", {"real"}},
      {"#start [x] #after-label: x", {"start", "after-label"}},
  };
  for (const auto& c : cases) EXPECT_EQ(analyze(c.text).tags, c.tags) << c.text;
}

TEST(AnalyzeFile, FindsNoTagsInsideWikiLinks) {
  for (const testing::WikiLinkTagCase& c : testing::wiki_link_tag_cases()) {
    EXPECT_EQ(analyze(c.line).tags, c.tags) << c.line;
  }
  const struct {
    const char* text;
    std::vector<std::string> tags;
  } cases[] = {
      {"[[a\n#b]]", {"b"}},  // a line break ends the link
      {"`[[x]] #span` #real", {"real"}},
      {"```\n[[x]] #fenced\n```\n~~~\n#fenced-too\n~~~", {}},
      {"---\ntags: [\"[[x]]\"]\n---\n", {"[[x]]"}},  // front matter says what the tags are
  };
  for (const auto& c : cases) EXPECT_EQ(analyze(c.text).tags, c.tags) << c.text;
}

TEST(AnalyzeFile, LinksInCodeCountOnlyWhenAskedFor) {
  const std::string text = "```\n[[inside]]\n```\n`[a](b.md)` [[outside]]\n# [[x]]";
  const NoteAnalysis masked = analyze(text);
  ASSERT_EQ(masked.internal_links.size(), 2u);
  EXPECT_EQ(masked.internal_links[0].target, "outside");

  // The same text gives two more links once code is included: the fenced [[inside]] and the one in
  // the inline span.
  AnalysisOptions options = default_analysis_options();
  options.include_code_blocks = true;
  const NoteAnalysis unmasked = analyze(text, "n.md", options);
  ASSERT_EQ(unmasked.internal_links.size(), 4u);
  EXPECT_EQ(unmasked.internal_links[0].target, "inside");
  EXPECT_EQ(unmasked.internal_links[0].line, 2u);
  // Headings, tags and words still ignore code.
  EXPECT_EQ(unmasked.words, masked.words);
  EXPECT_EQ(heading_texts(unmasked), heading_texts(masked));
}

TEST(AnalyzeFile, ListsDistinctTargetsIgnoringCase) {
  const NoteAnalysis note = analyze("[[Alpha]] [[alpha]] [x](ALPHA.md) [[Beta]] [[ÄB]] [[äb]]");
  // The first spelling is the one kept, and case is folded beyond ASCII, so äb merges into ÄB. All
  // six links remain in internal_links.
  EXPECT_EQ(note.internal_link_targets, (std::vector<std::string>{"Alpha", "Beta", "ÄB"}));
  EXPECT_EQ(note.internal_links.size(), 6u);
}

TEST(AnalyzeFile, SurvivesHostileText) {
  const std::string long_line(2'000'000, 'x');
  const std::string brackets(200'000, '[');
  const std::string nested = std::string(100'000, '[') + "a" + std::string(100'000, ']') + "(" + std::string(100'000, '(');
  const std::string blanks = "---\nkey:" + std::string(5000, ' ') + "value\n---\n# Title" + std::string(3000, ' ') +
                             "\n" + std::string(100'000, ' ') + "\n```" + std::string(3000, ' ') + "\n";
  for (const std::string& text : {long_line, brackets, nested, brackets + "](x.md" + std::string(50'000, ' '), blanks}) {
    const Result<NoteAnalysis> result = analyze_file(default_analysis_options(), text, "n.md");
    EXPECT_TRUE(result.has_value()) << text.substr(0, 20);
  }
  // Backtracking that grows with the cube of a line is cut short and reported, never left to run.
  const Result<NoteAnalysis> refused = analyze_file(default_analysis_options(), "# a" + std::string(20'000, ' ') + "b", "n.md");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "无法分析笔记（n.md）：标题正则：内容过于复杂，超出匹配的资源上限");
  // Text that is not UTF-8 is refused, not misread.
  const Result<NoteAnalysis> invalid = analyze_file(default_analysis_options(), "ok\n\xFF\xFE bad", "n.md");
  ASSERT_FALSE(invalid.has_value());
  EXPECT_NE(invalid.error().message.find("不是有效的 UTF-8"), std::string::npos);
}

// Each masked character becomes one blank, whatever its size in bytes: 中 takes three bytes and
// leaves one blank. Line feeds stay. Line numbers and character counts therefore still fit the
// note, but byte offsets do not. A backtick that is never closed is blanked alone, and its text
// stays.
TEST(MaskCode, KeepsLinesAndCharacterCounts) {
  const struct {
    const char* text;
    const char* masked;
  } cases[] = {
      {"a `code` b", "a        b"},
      {"``a ` b`` c", "          c"},
      {"` open only", "  open only"},
      {"``x` `y``", "         "},
      {"`中`x", "   x"},
      {"```\n中文\n```\nz", "   \n  \n   \nz"},
      {"```\n", "   \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_code(c.text).text, c.masked) << c.text;
}

}  // namespace
}  // namespace brenlo::analysis
