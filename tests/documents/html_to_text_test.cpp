// HTML to text: the block layout, wrapping at 120 columns, encodings and sloppy markup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/html/html_to_text.h"
#include "convert/html/text_wrap.h"

namespace brenlo {
namespace {

std::string text_of(std::string_view html) {
  auto text = html_to_text(html);
  EXPECT_TRUE(text) << (text ? "" : text.error().message);
  return text ? *text : "";
}

TEST(HtmlToText, LaysOutBlocks) {
  struct Case {
    std::string label;
    std::string html;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"paragraphs and headings", "<h1>Title</h1><p>a  b\n c</p><p>d</p><h3>Sub <i>head</i></h3>text",
       "# Title\n\na b c\n\nd\n\n### Sub head\n\ntext"},
      {"head, scripts, styles and images give nothing",
       "<html><head><title>x</title><style>p{}</style></head><body><script>var a;</script>"
       "<p>hi <img src='a.png' alt='pic'>there</p></body></html>",
       "hi there"},
      {"divs break lines without blank lines", "<div>one</div><div>two</div>", "one\ntwo"},
      {"nested and ordered lists", "<ul><li>one</li><li>two<ul><li>sub</li></ul></li></ul><ol start=\"3\"><li>x</li><li>y</li></ol>",
       "* one\n* two\n  * sub\n\n3. x\n4. y"},
      {"block quotes", "<p>a</p><blockquote><p>q1</p><p>q2</p></blockquote><p>b</p>", "a\n\n> q1\n>\n> q2\n\nb"},
      {"preformatted text keeps its lines", "<p>x</p><pre>\nint x;\n  y &lt; 2\r\n</pre>",
       "x\n\n```\nint x;\n  y < 2\n```"},
      {"a fence longer than the backticks inside", "<pre>a ``` b</pre>", "````\na ``` b\n````"},
      {"tables become padded pipe tables",
       "<table><caption>Sizes</caption><tr><th>名称</th><th>n</th></tr><tr><td>a|b</td><td><p>1</p><p>2</p></td></tr></table>",
       "Sizes\n| 名称 | n   |\n| ---- | --- |\n| a\\|b | 1 2 |"},
      {"line breaks", "<p>line1<br>line2<br/><br>line4</p>", "line1\nline2\n\nline4"},
      {"entities and no-break spaces", "<p>a&nbsp;b &amp; &lt;c&gt; &#x4e2d;</p>", "a b & <c> 中"},
      {"rules", "<p>a</p><hr><p>b</p>", "a\n\n---\n\nb"},
      {"definition lists", "<dl><dt>term</dt><dd>meaning</dd></dl>", "term\n  meaning"},
      {"tag soup", "<p>unclosed <b>bold<p>next</div></span>", "unclosed bold\n\nnext"},
      {"xhtml with a declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>第一章</p></body></html>",
       "第一章"},
      {"empty input", "", ""},
      {"white space only", " \n\t ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.html), c.text) << c.label;
}

TEST(HtmlToText, ReadsTheDeclaredEncodingAndRepairsBadUtf8) {
  // "中文" in GBK, declared by a meta element.
  EXPECT_EQ(text_of("<html><head><meta charset=\"gbk\"></head><body><p>\xd6\xd0\xce\xc4</p></body></html>"), "中文");
  // Undeclared text with a stray byte stays UTF-8 around it.
  EXPECT_EQ(text_of("<p>中 \xff 文</p>"), "中 \xEF\xBF\xBD 文");
}

TEST(HtmlToText, WrapsRunningTextAt120Columns) {
  std::string words;
  for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
  const std::string text = text_of("<p>" + words + "</p>");
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_GT(lines.size(), 1u);
  std::string rejoined;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 120u);
    rejoined += line + " ";
  }
  EXPECT_EQ(rejoined, words);  // no word lost, cut or moved
  // Each line is as full as it can be: the next word would not have fitted.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_GT(lines[i].size() + 1 + lines[i + 1].substr(0, lines[i + 1].find(' ')).size(), 120u);
  }

  // A list item's continuation lines are indented under its text, within the width.
  const std::string item = text_of("<ul><li>" + words + "</li></ul>");
  EXPECT_TRUE(item.starts_with("* word0 "));
  EXPECT_NE(item.find("\n  word"), std::string::npos);
}

TEST(TextWrap, BreaksCjkBetweenCharactersButNotBeforeClosingPunctuation) {
  const std::string han = "中";  // two columns
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += han;
  EXPECT_EQ(wrap_text(sixty + sixty + "中", 120), (std::vector<std::string>{sixty, sixty, "中"}));
  // "。" may not start a line, so it stays with the character before it.
  const std::string with_stop = sixty.substr(0, 59 * 3) + "文。后";
  EXPECT_EQ(wrap_text(with_stop, 120),
            (std::vector<std::string>{sixty.substr(0, 59 * 3), "文。后"}));
  // Latin words and CJK mix; a word wider than a line fills the line it starts on, then is cut.
  EXPECT_EQ(wrap_text("abc 中文 defghij", 6), (std::vector<std::string>{"abc 中", "文 def", "ghij"}));
  EXPECT_EQ(wrap_text("a\xC2\xA0" "b c", 3), (std::vector<std::string>{"a b", "c"}));
}

TEST(HtmlToText, KeepsTextBelowAnyDepthAndInLongRuns) {
  std::string deep = "<p>top</p>";
  for (int i = 0; i < 100000; ++i) deep += "<div><span>";
  deep += "bottom<br>line";
  EXPECT_EQ(text_of(deep), "top\n\nbottom\nline");

  // One text run longer than libxml2's default 10 MB limit comes out whole.
  std::string digits;
  while (digits.size() < (11u << 20)) digits += "0123456789";
  const std::string text = text_of("<pre>" + digits + "</pre>");
  EXPECT_EQ(text.size(), digits.size() + 8);  // the fences and their line breaks
}

}  // namespace
}  // namespace brenlo
