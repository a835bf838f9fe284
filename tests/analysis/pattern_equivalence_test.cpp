// Some analysis steps are done by hand-written scans or by reworded patterns instead of the
// patterns that define them. These tests hold them to the defining patterns, run here as written.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/file_analyzer.h"
#include "analysis/pattern.h"
#include "analysis/text_util.h"

namespace brenlo::analysis {
namespace {

constexpr const char* kTexts[] = {
    "",
    "snake_case don't café it’s 2024 a-b a–b x*y [link](to) `q` ~s~ |t| >q",
    "$x_1 + y$ and words",
    "$5 and $6 and $$ $$ end",
    "$$$a $ b$$ c",
    "カタカナー ひらがな 漢字々〆 ｶﾀｶﾅ ー 㐀",
    "\xF0\xA0\x80\x80\xF0\xA0\x80\x81 astral Han, \xF0\xB1\x8D\x90 a newer one, \xF0\x9B\x84\xB2 small kana",
    "αβγ δ Привет 😀 mixed中文words",
    "#a #b#c ##d #123 #2024a\n#e\u3000#f\u00A0#g\t#h,#i (#j) #k-l_m/n #中文 #Ü #a",
    "#",
    "# #x",
    " #x #",
    "a#b #c##d #e #e",
};

// The word count as defined: formulas replaced by a blank, punctuation by blanks, then CJK
// characters plus runs of word characters.
std::uint64_t reference_words(std::string_view text) {
  static const Pattern formula("f", "\\$+[^$]*\\$+");
  static const Pattern punctuation("p", "[#>*_`~\\-\\[\\]()|]");
  static const Pattern cjk("c", "[\\p{Script=Han}\\p{Script=Hiragana}\\p{Script=Katakana}]");
  static const Pattern word("w", "[A-Za-z0-9_'’]+");
  const std::string plain = punctuation.replace_all(formula.replace_all(text, " "), " ");
  return cjk.count(plain) + word.count(plain);
}

// The inline tags as defined, for a text without front matter or code.
std::vector<std::string> reference_tags(std::string_view text) {
  static const Pattern tag("t", "(?:^|\\s)#([\\p{L}\\p{N}\\-_/]+)");
  std::vector<std::string> tags;
  tag.for_each_match(text, [&](const PatternMatch& match) {
    const std::string name(match.group(1));
    const bool digits = std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits && std::find(tags.begin(), tags.end(), name) == tags.end()) tags.push_back(name);
  });
  return tags;
}

TEST(PatternEquivalence, WordCountsAreThoseOfTheWordPatterns) {
  for (const char* text : kTexts) EXPECT_EQ(count_words(text), reference_words(text)) << text;
  EXPECT_EQ(count_words("snake_case don't café it’s"), 5u);
  EXPECT_EQ(count_words("$5 and $6"), 1u);  // the formula runs to the second "$": only "6" is left
  EXPECT_EQ(count_words("カタカナー 漢字"), 6u);  // the prolonged sound mark is no Katakana
}

TEST(PatternEquivalence, InlineTagsAreThoseOfTheTagPattern) {
  for (const char* text : kTexts) {
    const Result<NoteAnalysis> note = analyze_file(default_analysis_options(), text, "n.md");
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->tags, reference_tags(text)) << text;
  }
}

}  // namespace
}  // namespace brenlo::analysis
