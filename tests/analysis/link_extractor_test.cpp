/*
 * Feeds short texts to extract_links and checks both parts of what it returns: the links to notes,
 * and the counters of link-like matches that are not note links. Most expectations are compact
 * JSON compared as whole strings, so the order of links and of keys matters as much as the values.
 * One helper renders a result as the links followed by the counters, and another builds the
 * expected string for a single raised counter. Tests about line numbers or about several links in
 * one text call extract_links directly and look at single fields.
 */
#include <gtest/gtest.h>

#include "analysis/file_analyzer.h"
#include "analysis/link_extractor.h"

namespace brenlo::analysis {
namespace {

// The links of a one-line text with the default options, as compact JSON, then the counters.
std::string links_of(const std::string& text, bool reference_links = true) {
  // With an offset of 0 the first line is number 1. Some texts below carry a definition on a
  // second line, but a reference link is reported at the line of its use, so it still says 1.
  const ExtractedLinks result = extract_links(text, 0, reference_links, default_analysis_options().asset_extensions);
  Json links = Json::array();
  for (const NoteLink& link : result.links) links.push_back(to_json(link));
  return links.dump() + " " + to_json(result.excluded).dump();
}

// The keys stand in the order to_json writes them; another order would fail every comparison of
// whole strings.
constexpr const char* kNone = R"({"image":0,"external":0,"absolute":0,"anchor":0,"asset":0,"empty":0,"other":0})";

// Expects no link and one counter at 1. Overwriting a key of the parsed kNone keeps its place, so
// counts("asset") differs from kNone only in "asset":1. A misspelt name would be added as an
// eighth key and match no result.
std::string counts(const char* name) {
  Json counts = Json::parse(kNone);
  counts[name] = 1;
  return "[] " + counts.dump();
}

// "raw" is the destination as written, without title or angle brackets; "target" is
// percent-decoded and loses its note extension. Decoding comes before the split at "#": "a%23b.md"
// becomes "a#b.md", hence target "a" and anchor "b.md". A blank label falls back to the target,
// and an empty anchor becomes null.
TEST(ExtractLinks, ReadsMarkdownLinks) {
  const struct {
    const char* text;
    const char* link;  // the one NoteLink expected
  } cases[] = {
      {"[a](b.md#Sec)", R"({"raw":"b.md#Sec","target":"b","label":"a","anchor":"Sec","kind":"MARKDOWN","line":1})"},
      {"[a](b%20c.md)", R"({"raw":"b%20c.md","target":"b c","label":"a","anchor":null,"kind":"MARKDOWN","line":1})"},
      {"[a](<b.md>)", R"({"raw":"b.md","target":"b","label":"a","anchor":null,"kind":"MARKDOWN","line":1})"},
      {"[a](b.md \"Title\")", R"({"raw":"b.md","target":"b","label":"a","anchor":null,"kind":"MARKDOWN","line":1})"},
      {"[a](b.md 'T') [c](d.md (T))",
       R"({"raw":"b.md","target":"b","label":"a","anchor":null,"kind":"MARKDOWN","line":1})"},
      {"[ ](x.md)", R"({"raw":"x.md","target":"x","label":"x","anchor":null,"kind":"MARKDOWN","line":1})"},
      {"[x](./dir/a.md)", R"({"raw":"./dir/a.md","target":"./dir/a","label":"x","anchor":null,"kind":"MARKDOWN","line":1})"},
      {"[x](note)", R"({"raw":"note","target":"note","label":"x","anchor":null,"kind":"MARKDOWN","line":1})"},
      {"[x](b.md#)", R"({"raw":"b.md#","target":"b","label":"x","anchor":null,"kind":"MARKDOWN","line":1})"},
      {"[x](a%23b.md)", R"({"raw":"a%23b.md","target":"a","label":"x","anchor":"b.md","kind":"MARKDOWN","line":1})"},
      {"[x](C:/n.md)", R"({"raw":"C:/n.md","target":"C:/n","label":"x","anchor":null,"kind":"MARKDOWN","line":1})"},
      {"[中文](%E7%AC%94%E8%AE%B0.md)",
       R"({"raw":"%E7%AC%94%E8%AE%B0.md","target":"笔记","label":"中文","anchor":null,"kind":"MARKDOWN","line":1})"},
  };
  for (const auto& c : cases) {
    const ExtractedLinks result = extract_links(c.text, 0, true, default_analysis_options().asset_extensions);
    // front() on an empty list is undefined, so an empty result must end the test here. Only the
    // first link is compared; whatever follows it in a text must still leave all counters at zero.
    ASSERT_FALSE(result.links.empty()) << c.text;
    EXPECT_EQ(to_json(result.links.front()).dump(), c.link) << c.text;
    EXPECT_EQ(result.excluded, ExcludedLinkCounts{}) << c.text;
  }
}

// Here "raw" keeps the brackets, and target and label are trimmed. Unlike a Markdown destination,
// "my%20note" is not decoded, and "page.html" stays a note target instead of counting as "other".
// Without an alias the label is the target, already free of anchor and note extension. Two
// backslashes before "[[" are an escaped backslash, so the link stays live.
TEST(ExtractLinks, ReadsWikiLinks) {
  const struct {
    const char* text;
    const char* link;
  } cases[] = {
      {"[[Note|Alias]]", R"({"raw":"[[Note|Alias]]","target":"Note","label":"Alias","anchor":null,"kind":"WIKI","line":1})"},
      {"[[Note#Part]]", R"({"raw":"[[Note#Part]]","target":"Note","label":"Note","anchor":"Part","kind":"WIKI","line":1})"},
      {"[[Note.MD]]", R"({"raw":"[[Note.MD]]","target":"Note","label":"Note","anchor":null,"kind":"WIKI","line":1})"},
      {"[[Note#]]", R"({"raw":"[[Note#]]","target":"Note","label":"Note","anchor":null,"kind":"WIKI","line":1})"},
      {"[[a\\|b]]", R"({"raw":"[[a\\|b]]","target":"a","label":"b","anchor":null,"kind":"WIKI","line":1})"},
      {"[[x\\_y]]", R"({"raw":"[[x\\_y]]","target":"x_y","label":"x_y","anchor":null,"kind":"WIKI","line":1})"},
      {"\\\\[[x]]", R"({"raw":"[[x]]","target":"x","label":"x","anchor":null,"kind":"WIKI","line":1})"},
      {"\\![[x]]", R"({"raw":"[[x]]","target":"x","label":"x","anchor":null,"kind":"WIKI","line":1})"},
      {"[[page.html]]", R"({"raw":"[[page.html]]","target":"page.html","label":"page.html","anchor":null,"kind":"WIKI","line":1})"},
      {"[[ my%20note | 别名 ]]",
       R"({"raw":"[[ my%20note | 别名 ]]","target":"my%20note","label":"别名","anchor":null,"kind":"WIKI","line":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(links_of(c.text), std::string("[") + c.link + "] " + kNone) << c.text;
}

// Each text yields no link and raises one counter by one. An image counts as such even when it
// names a note, and asset extensions match in any case. "#s" is an anchor, but "%23x" only becomes
// "#x" after decoding, which leaves an empty target. A reference without a definition counts as
// "other".
TEST(ExtractLinks, CountsWhatIsNoNoteLink) {
  const struct {
    const char* text;
    const char* counter;
  } cases[] = {
      {"![p](p.png)", "image"},       {"![[Note]]", "image"},          {"![alt][ref]\n[ref]: a.md", "image"},
      {"[p](p.png)", "asset"},        {"[p](P.PNG)", "asset"},         {"[[pic.png]]", "asset"},
      {"[x](page.html)", "other"},    {"[x](notes.txt)", "other"},     {"[x](a.md?x=1)", "other"},
      {"[x](ftp:p)", "external"},     {"[x](//h/p)", "external"},      {"[x](mailto:a)", "external"},
      {"[x](https://a.b/c.md)", "external"}, {"[x](#s)", "anchor"},    {"[x](/a.md)", "absolute"},
      {"[x]()", "empty"},             {"[x](%23x)", "empty"},          {"[[#Heading]]", "empty"},
      {"[[ ]]", "empty"},             {"[t][zz]", "other"},
  };
  for (const auto& c : cases) EXPECT_EQ(links_of(c.text), counts(c.counter)) << c.text;
}

// These texts do not match at all, so even the counters stay at zero. Compare "[[]]" with "[[ ]]"
// above: with a blank inside, the brackets do match and count as "empty".
TEST(ExtractLinks, IgnoresTextThatIsNoLink) {
  for (const char* text : {"[a](b c.md)", "[a](<b c.md>)", "[[]]", "[[a\nb]]", "plain [text] only"}) {
    EXPECT_EQ(links_of(text, true), std::string("[] ") + kNone) << text;
  }
  // With reference links switched off this is plain text; switched on, the undefined name would
  // count as "other".
  EXPECT_EQ(links_of("[t][r]", false), std::string("[] ") + kNone);
}

// A backslash before a bracket makes it text, as the rendered view shows it: an escaped wiki link
// is text as a whole; after an escaped "[" a Markdown link may still begin; an escaped "!" leaves
// a link, not a picture.
TEST(ExtractLinks, ReadsEscapedBracketsAsText) {
  // The expected value is a std::string because counts() returns a temporary, to which a stored
  // pointer would dangle. In "\![p](p.png)" the link survives without its picture mark, so it
  // counts as "asset" and not as "image".
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"\\[\\[double bracket syntax\\]\\]", std::string("[] ") + kNone},
      {"\\[[noreturn]] [\\[x]] [[y\\]\\] [[z]\\]", std::string("[] ") + kNone},
      {"!\\[[pic.png]] \\![\\[n]]", std::string("[] ") + kNone},
      {"\\[a](b.md) [c\\](d.md) \\[t][r]\n[r]: r.md", std::string("[] ") + kNone},
      {"\\![p](p.png)", counts("asset")},
      {"![[pic.png]] ![p](p.png)", R"([] {"image":2,"external":0,"absolute":0,"anchor":0,"asset":0,"empty":0,"other":0})"},
      {"\\[[`3729e3`](https://x.y/c)", counts("external")},
      {"\\[\\[a\\]\\] [[b]]",
       R"([{"raw":"[[b]]","target":"b","label":"b","anchor":null,"kind":"WIKI","line":1}] )" + std::string(kNone)},
      {"\\\\[a](b.md)",
       R"([{"raw":"b.md","target":"b","label":"a","anchor":null,"kind":"MARKDOWN","line":1}] )" + std::string(kNone)},
  };
  for (const auto& c : cases) EXPECT_EQ(links_of(c.text), c.expected) << c.text;
}

TEST(ExtractLinks, ResolvesReferenceLinksThroughTheirFirstDefinition) {
  // Names are compared trimmed and without regard to case, and "[R][]" uses its label as the name.
  // All three uses therefore reach "[R]: r.md", which wins over the later "[r]: other.md". The
  // definition of "s" is used by nothing and gives no link.
  const std::string text = "[t][r] and [R][] and [u][ r ]\n[R]: r.md\n[r]: other.md\n  [s]: <s.md>";
  const ExtractedLinks result = extract_links(text, 0, true, default_analysis_options().asset_extensions);
  ASSERT_EQ(result.links.size(), 3u);
  for (const NoteLink& link : result.links) {
    EXPECT_EQ(link.target, "r");
    EXPECT_EQ(link.raw, "r.md");
    EXPECT_EQ(link.kind, LinkKind::Markdown);
  }
  EXPECT_EQ(result.links[0].label, "t");
  EXPECT_EQ(result.links[1].label, "R");
  EXPECT_EQ(result.excluded, ExcludedLinkCounts{});

  // Without reference links the same text holds no link at all.
  EXPECT_TRUE(extract_links(text, 0, false, {}).links.empty());
}

TEST(ExtractLinks, SkipsMatchesThatStartInsideAnEarlierOne) {
  // The reference match «[a][b]» is taken; the inline «[b](c)» begins inside it and counts nowhere.
  EXPECT_EQ(links_of("[a][b](c)\n[b]: d.md"),
            R"([{"raw":"d.md","target":"d","label":"a","anchor":null,"kind":"MARKDOWN","line":1}] )" +
                std::string(kNone));
  // Even without a definition the reference match takes its text, so the inline link inside it is
  // still not read.
  EXPECT_EQ(links_of("[a][b](c)", true), counts("other"));
  // With reference links off nothing covers "[b](c)", and the same text now gives the inline link.
  EXPECT_EQ(links_of("[a][b](c)", false),
            R"([{"raw":"c","target":"c","label":"b","anchor":null,"kind":"MARKDOWN","line":1}] )" + std::string(kNone));
  // A wiki link wins over the inline link that starts at the same bracket.
  EXPECT_EQ(links_of("[[x]](y.md)"),
            R"([{"raw":"[[x]]","target":"x","label":"x","anchor":null,"kind":"WIKI","line":1}] )" + std::string(kNone));
}

TEST(ExtractLinks, NumbersLinesFromTheFrontMatterOffset) {
  // The offset is the number of lines before this text: its third line becomes 3 + 4 = 7 and its
  // fifth 5 + 4 = 9.
  const ExtractedLinks result = extract_links("first\n\n[[a]] x [b](b.md)\n\n[[c]]", 4, true, {});
  ASSERT_EQ(result.links.size(), 3u);
  EXPECT_EQ(result.links[0].line, 7u);
  EXPECT_EQ(result.links[1].line, 7u);
  EXPECT_EQ(result.links[2].line, 9u);
}

}  // namespace
}  // namespace brenlo::analysis
