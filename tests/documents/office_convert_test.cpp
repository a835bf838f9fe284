// Office conversion: realistic samples of each format through the converter and the parse
// command, the refusals (encryption, limits) that stop before any fallback, and the fallbacks
// with their headings and combined messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "convert/convert.h"
#include "convert/office.h"
#include "convert/office/zip_fallback.h"
#include "convert/sheet/spreadsheet_text.h"
#include "documents/fs_repository.h"
#include "documents/office_samples.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;
using testing::office_package;

// Fixture with two directories of different lifetimes. samples_ is filled once by the sample
// script and shared by the whole suite, so tests must only read from it; dir_ belongs to one test
// and takes the files that test writes or copies. A typical test passes an input to converted() or
// error_of() and compares the full Markdown or message, so a change in blank lines, indentation or
// numbering fails it too.
class OfficeConvert : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    samples_ = new testing::TempDir();
    ASSERT_TRUE(testing::make_office_samples(samples_->path())) << "the sample script needs python3-docx, -openpyxl, -odf";
  }
  static void TearDownTestSuite() { delete samples_; }

  static std::string sample(const std::string& name) { return (samples_->path() / name).string(); }

  // A copy of a sample under another extension (docm is a docx, and so on).
  std::string copy_as(const std::string& name, const std::string& extension) {
    const fs::path target = dir_.path() / ("copy." + extension);
    fs::copy_file(sample(name), target, fs::copy_options::overwrite_existing);
    return target.string();
  }

  std::string write(const std::string& name, const std::string& bytes) { return dir_.write(name, bytes).string(); }

  // Converts a file that must succeed and returns its text. ASSERT macros need a void function, so
  // a failure is recorded with EXPECT and an empty string goes back, which the caller's comparison
  // then reports as well.
  static std::string converted(const std::string& path, const std::string& extension, bool english = false) {
    auto result = office_to_markdown(path, extension, english);
    EXPECT_TRUE(result.has_value()) << (result ? "" : render_app_error(result.error()));
    if (!result) return {};
    // Fallback results checked through this helper carry the same parser id as the converter's, so
    // this line cannot tell which of the two produced the text.
    EXPECT_EQ(result->parser, kOfficeParserId);
    return result->text;
  }

  static std::string error_of(const std::string& path, const std::string& extension, bool english = false) {
    auto result = office_to_markdown(path, extension, english);
    EXPECT_FALSE(result.has_value()) << (result ? result->text : "");
    return result ? "" : render_app_error(result.error());
  }

  static inline testing::TempDir* samples_ = nullptr;
  testing::TempDir dir_;
};

// Shared by the docx, docm, odt and parse_document checks, so an edit here changes what all of
// them accept. The numbered items follow the bullets without a blank line, and the ampersand stays
// as it is.
const std::string kWordLike =
    "# 季度报告 Quarterly Report\n\n## 第一节 概述\n\n本季度收入增长，团队扩大。Revenue grew & the team expanded.\n\n"
    "- 北京办公室\n- Remote team\n1. 收集数据\n2. Write the summary\n\n"
    "| 地区 | 收入 | Growth |\n| --- | --- | --- |\n| 华东 | 1200 | 12% |\n| West | 800 | 5% |";

TEST_F(OfficeConvert, WordAndOpenDocumentTextKeepHeadingsListsAndTables) {
  EXPECT_EQ(converted(sample("sample.docx"), "docx"), kWordLike);
  EXPECT_EQ(converted(copy_as("sample.docx", "docm"), "docm"), kWordLike);
  EXPECT_EQ(converted(sample("sample.odt"), "odt"), kWordLike);
}

TEST_F(OfficeConvert, SlidesAreSectionsInShowOrder) {
  const std::string expected =
      "## Slide 1\n\n### 项目计划\n\n- 目标：上线\n  - Budget & review\n\n## Slide 2\n\n### Next steps\n\n"
      "| 阶段 | Date |\n| --- | --- |\n| 发布 | May |";
  for (const std::string extension : {"pptx", "pptm", "ppsx", "ppsm"}) {
    EXPECT_EQ(converted(write("deck." + extension, testing::sample_pptx()), extension), expected) << extension;
  }
  EXPECT_EQ(converted(sample("sample.odp"), "odp"),
            "## Slide 1\n\n### 项目计划\n\n- 目标：上线\n- Budget review\n\n## Slide 2\n\n### Next steps\n\n- 招聘\n- Launch");
}

TEST_F(OfficeConvert, OpenDocumentListsNumberByTheirStyleInStylesOrContent) {
  const std::string ns = R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                         R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
                         R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")";
  const auto list = [](const std::string& style, const std::string& items) {
    return "<text:list text:style-name=\"" + style + "\">" + items + "</text:list>";
  };
  // A nested list goes inside the item, after its paragraph; that position is what makes it the
  // second level of the outer list.
  const auto item = [](const std::string& text, const std::string& nested = "") {
    return "<text:list-item><text:p>" + text + "</text:p>" + nested + "</text:list-item>";
  };
  // styles.xml: a named style numbered at its first level and bulleted at its second, an automatic
  // one that content.xml defines again as bullets, and header text that is no part of the body.
  const std::string styles =
      "<office:document-styles " + ns + "><office:styles><text:list-style style:name=\"Outline\">"
      "<text:list-level-style-number text:level=\"1\"/><text:list-level-style-bullet text:level=\"2\"/></text:list-style>"
      "</office:styles><office:automatic-styles><text:list-style style:name=\"L2\"><text:list-level-style-number text:level=\"1\"/>"
      "</text:list-style></office:automatic-styles><office:master-styles><style:master-page style:name=\"Standard\">"
      "<style:header><text:p>Header text</text:p></style:header></style:master-page></office:master-styles></office:document-styles>";
  // L1 is defined only here, Outline only in styles.xml, and L2 in both, so the expected text
  // shows each lookup: L2 must come out as a bullet because the definition in content.xml wins
  // over the numbered one.
  const std::string content =
      "<office:document-content " + ns + "><office:automatic-styles>"
      "<text:list-style style:name=\"L1\"><text:list-level-style-number text:level=\"1\"/></text:list-style>"
      "<text:list-style style:name=\"L2\"><text:list-level-style-bullet text:level=\"1\"/></text:list-style>"
      "</office:automatic-styles><office:body><office:text>" +
      list("L1", item("one") + item("two")) + "<text:p>Between</text:p>" +
      list("Outline", item("Top", list("Outline", item("Inner"))) + item("Next")) + "<text:p>Then</text:p>" +
      list("L2", item("dot")) + "</office:text></office:body></office:document-content>";
  const std::string odt = write("lists.odt", office_package({{"styles.xml", styles}, {"content.xml", content}}));
  // Outline starts again at 1 after the paragraph between the lists. Inner is indented by three
  // spaces, the width of its parent's number, where a bullet parent gives two.
  EXPECT_EQ(converted(odt, "odt"), "1. one\n2. two\n\nBetween\n\n1. Top\n   - Inner\n2. Next\n\nThen\n\n- dot");
  // A styles.xml that does not parse costs only the numbering of its styles.
  const std::string damaged = write("damaged.odt", office_package({{"styles.xml", "<office:document-styles"}, {"content.xml", content}}));
  // L1 and L2 are unchanged because content.xml defines them. Outline has no definition left and
  // falls back to bullets, so Inner moves from three spaces to two.
  EXPECT_EQ(converted(damaged, "odt"), "1. one\n2. two\n\nBetween\n\n- Top\n  - Inner\n- Next\n\nThen\n\n- dot");
}

// The same document as the office suite saves it in each word processor format: headings through
// their styles (one through an automatic style derived from a heading style), nested bullet and
// numbered lists, a list that starts at 3, a table and CJK text.
TEST_F(OfficeConvert, DocumentsSavedByAnOfficeSuiteKeepTheirStructure) {
  // The sub steps count from 1 on their own while the outer list goes on to 2, and the later list
  // begins at 3 although a heading stands between. One expected text serves all four formats.
  const std::string expected =
      "# 年度计划 Annual Plan\n\n这是一段正文。This is body text.\n\n## 目标 Goals\n\n"
      "- 第一项 First bullet\n  - 嵌套 Nested bullet\n- Second bullet\n\n## 步骤 Steps\n\n"
      "1. 准备 Prepare\n   1. Sub step one\n   2. Sub step two\n2. 执行 Execute\n\n### 后续 Later\n\n"
      "3. Third item\n4. Fourth item\n\n| 地区 | Revenue |\n| --- | --- |\n| 华东 | 1200 |\n\n结束 End.";
  const fs::path suite = fs::path(BRENLO_SOURCE_DIR) / "tests/fixtures/office/suite";
  for (const std::string extension : {"odt", "docx", "doc", "rtf"}) {
    EXPECT_EQ(converted((suite / ("structure." + extension)).string(), extension), expected) << extension;
  }
}

// Styles inherit: a plain paragraph whose automatic style derives from a heading style is a
// heading, a list styled only through its paragraphs' style numbers by that list style, a list item
// may restart the count, and styles that name each other in a cycle still convert.
TEST_F(OfficeConvert, OpenDocumentFollowsParagraphStylesThroughTheirParents) {
  const std::string ns = R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                         R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
                         R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")";
  // Heading_20_2 carries an outline level and Numbered a list style, so the automatic styles in
  // content.xml reach both only through their parents. Steps starts at 5.
  const std::string styles =
      "<office:document-styles " + ns + "><office:styles>"
      "<style:style style:name=\"Heading_20_2\" style:family=\"paragraph\" style:default-outline-level=\"2\"/>"
      "<style:style style:name=\"Numbered\" style:family=\"paragraph\" style:list-style-name=\"Steps\"/>"
      "<text:list-style style:name=\"Steps\"><text:list-level-style-number text:level=\"1\" text:start-value=\"5\"/></text:list-style>"
      "</office:styles></office:document-styles>";
  // P1 takes level 2 from its parent. P2 derives from P1 but sets an empty outline level, which
  // ends the inheritance and leaves a plain paragraph. The list has no style name of its own, so
  // its numbering comes from P3 through Numbered to Steps: 5 first, then 9 from the item's own
  // start-value, then 10. Loop names itself as parent, so a walk up the parents needs an end of
  // its own.
  const std::string content =
      "<office:document-content " + ns + "><office:automatic-styles>"
      "<style:style style:name=\"P1\" style:family=\"paragraph\" style:parent-style-name=\"Heading_20_2\"/>"
      "<style:style style:name=\"P2\" style:family=\"paragraph\" style:parent-style-name=\"P1\" style:default-outline-level=\"\"/>"
      "<style:style style:name=\"P3\" style:family=\"paragraph\" style:parent-style-name=\"Numbered\"/>"
      "<style:style style:name=\"Loop\" style:family=\"paragraph\" style:parent-style-name=\"Loop\"/>"
      "</office:automatic-styles><office:body><office:text>"
      "<text:p text:style-name=\"P1\">Touched heading</text:p><text:p text:style-name=\"P2\">Not a heading</text:p>"
      "<text:list><text:list-item><text:p text:style-name=\"P3\">five</text:p></text:list-item>"
      "<text:list-item text:start-value=\"9\"><text:p text:style-name=\"P3\">nine</text:p></text:list-item>"
      "<text:list-item><text:p text:style-name=\"P3\">ten</text:p></text:list-item></text:list>"
      "<text:p text:style-name=\"Loop\">Cycle</text:p></office:text></office:body></office:document-content>";
  const std::string odt = write("styles.odt", office_package({{"styles.xml", styles}, {"content.xml", content}}));
  EXPECT_EQ(converted(odt, "odt"), "## Touched heading\n\nNot a heading\n\n5. five\n9. nine\n10. ten\n\nCycle");
}

TEST_F(OfficeConvert, WordFollowsBasedOnStylesAndNumberingStarts) {
  const std::string w = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
  // Chapter reaches its heading level and MoreSteps its numbering only through basedOn. A and B
  // are based on each other, so the walk up the parents has to end without finding either.
  const std::string styles =
      "<w:styles " + w + ">"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Chapter\"><w:name w:val=\"Chapter\"/><w:basedOn w:val=\"Heading1\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Steps\"><w:name w:val=\"Steps\"/><w:pPr><w:numPr><w:numId w:val=\"2\"/></w:numPr></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"MoreSteps\"><w:name w:val=\"More\"/><w:basedOn w:val=\"Steps\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:name w:val=\"A\"/><w:basedOn w:val=\"B\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"B\"><w:name w:val=\"B\"/><w:basedOn w:val=\"A\"/></w:style>"
      "</w:styles>";
  // Both instances share abstract list 7, which starts at 3. Instance 1 uses that start and gives
  // 3 and 4, while the override makes instance 2 start at 20.
  const std::string numbering =
      "<w:numbering " + w + "><w:abstractNum w:abstractNumId=\"7\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"3\"/>"
      "<w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"7\"/></w:num>"
      "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"7\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"20\"/></w:lvlOverride></w:num>"
      "</w:numbering>";
  const auto paragraph = [](const std::string& style, const std::string& text, const std::string& num = "") {
    const std::string numbered = num.empty() ? "" : "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + num + "\"/></w:numPr>";
    return "<w:p><w:pPr><w:pStyle w:val=\"" + style + "\"/>" + numbered + "</w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
  };
  // The style Normal is not defined in styles, so these paragraphs also show that an unknown style
  // id is treated as plain text.
  const std::string document = "<w:document " + w + "><w:body>" + paragraph("Chapter", "Part one") +
                               paragraph("Normal", "three", "1") + paragraph("Normal", "four", "1") + paragraph("Normal", "Between") +
                               paragraph("MoreSteps", "twenty") + paragraph("A", "Cycle") + "</w:body></w:document>";
  const std::string docx = write("styles.docx", office_package({{"word/document.xml", document}, {"word/styles.xml", styles},
                                                                {"word/numbering.xml", numbering}}));
  EXPECT_EQ(converted(docx, "docx"), "# Part one\n\n3. three\n4. four\n\nBetween\n\n20. twenty\n\nCycle");
}

TEST_F(OfficeConvert, RtfOldStyleParagraphNumbers) {
  // Style 5 is based on style 6, which appears after it in the table, so the parent cannot be
  // looked up at the moment style 5 is read.
  const std::string rtf =
      "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s5\\sbasedon6 Derived;}{\\s6 heading 2;}}"
      "\\pard\\s5 Title\\par"
      "\\pard{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart4}first\\par"
      "\\pard{\\pntext 2.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart4}second\\par"
      "\\pard{\\pntext \\'b7\\tab}{\\*\\pn\\pnlvlblt}dot\\par\\pard After\\par}";
  // The numbers come from pnstart, not from the ready-made labels in pntext: the first paragraph
  // gives 4, and the second counts on to 5 even though it repeats pnstart4. The label text is
  // dropped, and the pnlvlblt paragraph becomes a bullet.
  EXPECT_EQ(converted(write("old.rtf", rtf), "rtf"), "## Title\n\n4. first\n5. second\n- dot\n\nAfter");
}

TEST_F(OfficeConvert, WorkbooksBecomeOneTablePerSheet) {
  // The first row becomes the header, and shorter rows are filled with empty cells. Empty rows
  // inside the sheet stay, a pipe in a cell is escaped, and the small number is written without an
  // exponent. Notes has a single cell, so its table is a header with no rows.
  const std::string xlsx =
      "## 销售\n\n| 产品 | 数量 | 单价 | 在售 |\n| --- | --- | --- | --- |\n| 苹果 | 12 | 3.5 | true |\n"
      "| Pear \\| green | -4 | 2 | false |\n|  |  |  |  |\n| 合计 |  | 0.0000001 |  |\n|  |  |  |  |\n"
      "| line one line two |  |  |  |\n\n## Notes\n\n| 右下角 |\n| --- |";
  EXPECT_EQ(converted(sample("sample.xlsx"), "xlsx"), xlsx);
  EXPECT_EQ(converted(copy_as("sample.xlsx", "xlsm"), "xlsm"), xlsx);
  EXPECT_EQ(converted(sample("sample.xls"), "xls"),
            "## 空白\n\n## 销售\n\n| 产品 | 数量 | 单价 | 在售 |\n| --- | --- | --- | --- |\n| 苹果 | 12 | 3.5 | true |\n"
            "| Pear \\| green | -4 | 1234567.25 | false |\n|  |  |  |  |\n| 合计 |  | 100000 |  |");
  // An error cell is kept as text, and the first row, with two values, is widened to the four
  // columns of the second.
  EXPECT_EQ(converted(write("book.xlsb", testing::sample_xlsb()), "xlsb"),
            "## 数据\n\n| 名称 | 2.5 |  |  |\n| --- | --- | --- | --- |\n| 苹果 | 12 | true | <Div0> |");
  EXPECT_EQ(converted(sample("sample.ods"), "ods"),
            "## 库存\n\n| 物品 | 数量 |\n| --- | --- |\n| 铅笔 | 40 |\n| Paper | 2.25 |");
}

TEST_F(OfficeConvert, RtfDecodesItsCodePageAndUnicodeEscapes) {
  EXPECT_EQ(converted(write("note.rtf", testing::sample_rtf()), "rtf"),
            "季度报告 Report\n\nCafés 中文 and braces {ok}\n\n| Name | Value |\n| --- | --- |\n| A | 1 |\n\nAfter the table");
}

TEST_F(OfficeConvert, WordBinaryReadsItsPieceTable) {
  const fs::path doc = dir_.path() / "old.doc";
  testing::write_compound_file(doc, testing::sample_doc_streams());
  EXPECT_EQ(converted(doc.string(), "doc"),
            "Annual Report\n\nPlain text with a field link.\n\n| Name | Value |\n| --- | --- |\n| A | 1 |\n\nAfter\n\n中文段落");
  const fs::path locked = dir_.path() / "locked.doc";
  testing::write_compound_file(locked, testing::sample_doc_streams(true));
  EXPECT_EQ(error_of(locked.string(), "doc"), "参数不合法：不支持加密或带密码的 Office 文档");
}

TEST_F(OfficeConvert, WordBinaryShowsHeadingAndListStylesLikeWord) {
  using testing::sprm_list;
  // The operand 1 comes out as a level two heading, because stored outline levels count from 0.
  // The paragraph that uses it has style 0, so the heading comes from this property alone.
  const std::string outline_level = testing::le_bytes(0x2640, 2) + testing::le_bytes(1, 1);
  const fs::path doc = dir_.path() / "styled.doc";
  // Each row holds single-byte or wide text, a style index and paragraph properties. Styles 1 and
  // 2 give headings, 3 a list item and 4 plain text. In the field, the part between \x13 and \x14
  // is the instruction and is dropped, paragraph mark included; the part up to \x15 is the shown
  // result, 1. The literal is split after \x14 because the hex escape would otherwise take in the
  // digit 1.
  testing::write_compound_file(doc, testing::styled_doc_streams({
                                        {"Annual Report\r", {}, 1, ""},
                                        {"Overview\r", {}, 2, ""},
                                        {"Intro with a field \x13 PAGE\r \x14" "1\x15.\r", {}, 0, ""},
                                        {"First\r", {}, 0, sprm_list(1, 0)},
                                        {"Nested\r", {}, 0, sprm_list(1, 1)},
                                        {"Styled item\r", {}, 3, ""},
                                        {"Not a heading\r", {}, 4, ""},
                                        {{}, u"第一步\r", 0, sprm_list(2, 0)},
                                        {{}, u"第二步\r", 0, sprm_list(2, 0)},
                                        {{}, u"子项\r", 0, sprm_list(2, 1)},
                                        {{}, u"第三步\r", 0, sprm_list(2, 0)},
                                        {{}, u"结论\r", 0, outline_level},
                                    }));
  // Styled item, bulleted by its style, joins the list before it without a blank line. The child
  // item numbers from 1 within its own level, and the outer count then goes on to 3.
  EXPECT_EQ(converted(doc.string(), "doc"),
            "# Annual Report\n\n## Overview\n\nIntro with a field 1.\n\n- First\n  - Nested\n- Styled item\n\n"
            "Not a heading\n\n1. 第一步\n2. 第二步\n   1. 子项\n3. 第三步\n\n## 结论");
}

TEST_F(OfficeConvert, PowerPointBinaryReadsTheSlideList) {
  for (const std::string extension : {"ppt", "pps", "pot"}) {
    const fs::path deck = dir_.path() / ("old." + extension);
    // This one stream is enough: no other part of the compound file is needed to find the slides
    // and their text.
    testing::write_compound_file(deck, {{"PowerPoint Document", testing::sample_ppt_stream()}});
    EXPECT_EQ(converted(deck.string(), extension),
              "## Slide 1\n\n### 项目计划\n\n- 目标：上线\n- Budget review\n\n## Slide 2\n\n### Next steps\n\n- Hire\n- Launch")
        << extension;
  }
  const fs::path locked = dir_.path() / "locked.ppt";
  testing::write_compound_file(locked, {{"PowerPoint Document", testing::sample_ppt_stream(true)}});
  EXPECT_EQ(error_of(locked.string(), "ppt"), "参数不合法：不支持加密或带密码的 Office 文档");
}

// Text boxes follow the slide's title and bullets as plain paragraphs. Slide 3 has no title, so it
// gets no level three heading. The whole text is compared, so a line read twice would fail.
TEST_F(OfficeConvert, PowerPointBinaryAddsTheTextBoxesOfEachSlidesDrawingOnce) {
  const fs::path deck = dir_.path() / "drawn.ppt";
  testing::write_compound_file(deck, {{"PowerPoint Document", testing::sample_ppt_with_drawings()}});
  EXPECT_EQ(converted(deck.string(), "ppt"),
            "## Slide 1\n\n### 项目计划\n\n- Goals\n- Budget\n\nBudget box\n\n## Slide 2\n\n### Next steps\n\n备注框 Text box\n\n"
            "## Slide 3\n\nOnly drawn\n\nSecond line");
}

// Whether a paragraph is bulleted, and how deep, is in the style atom after its text: a text box's
// bulleted paragraphs are list items, and a body paragraph may turn its bullet off.
TEST_F(OfficeConvert, PowerPointBinaryListsBulletedParagraphs) {
  using testing::ppt_atom, testing::ppt_shape, testing::ppt_text_header, testing::ppt_wide;
  // Each style entry gives a length, a level and a bullet flag. Lengths count the paragraph's end
  // mark, and the last one counts one past the text: the first paragraph is 5 characters and gets
  // 6, East is 4 and gets 5, Team is 4 and gets 5.
  const std::string box = ppt_text_header(4) + ppt_atom(4000, ppt_wide(u"收入 up\rEast\rTeam")) +
                          testing::ppt_paragraph_styles({{6, 0, true}, {5, 1, true}, {5, 0, true}});
  // This text is stored as single bytes, the box above as wide characters. Its first paragraph
  // switches the bullet off, so being in a body does not by itself make a list item.
  const std::string body = ppt_text_header(1) + ppt_atom(4008, "Plain\rPoint") + testing::ppt_paragraph_styles({{6, 0, false}, {6, 0, true}});
  const std::string stream = testing::ppt_container(1000, testing::ppt_drawn_slide({ppt_shape(box), ppt_shape(body)}));
  const fs::path deck = dir_.path() / "bullets.ppt";
  testing::write_compound_file(deck, {{"PowerPoint Document", stream}});
  EXPECT_EQ(converted(deck.string(), "ppt"), "## Slide 1\n\n- 收入 up\n  - East\n- Team\n\nPlain\n\n- Point");
}

TEST_F(OfficeConvert, PresentationTextBoxesListTheirBulletedParagraphs) {
  const std::string a = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )";
  const std::string p = R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )";
  const std::string r = R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  const auto paragraph = [](const std::string& properties, const std::string& text) {
    return "<a:p>" + properties + "<a:r><a:t>" + text + "</a:t></a:r></a:p>";
  };
  // The first shape has no placeholder, so its paragraphs are list items only where they carry a
  // bullet property. The second is a body placeholder, where the default is the reverse: Body
  // point is bulleted without saying so, and buNone switches the bullet off.
  const std::string slide =
      "<p:sld " + a + p + r + "><p:cSld><p:spTree><p:sp><p:nvSpPr><p:nvPr/></p:nvSpPr><p:txBody>" +
      paragraph("", "Plain box text") + paragraph("<a:pPr><a:buChar char=\"•\"/></a:pPr>", "收入增长") +
      paragraph("<a:pPr lvl=\"1\"><a:buChar char=\"◦\"/></a:pPr>", "East") +
      paragraph("<a:pPr><a:buAutoNum type=\"arabicPeriod\" startAt=\"3\"/></a:pPr>", "Third") +
      paragraph("<a:pPr><a:buAutoNum type=\"arabicPeriod\" startAt=\"3\"/></a:pPr>", "Fourth") +
      "</p:txBody></p:sp><p:sp><p:nvSpPr><p:nvPr><p:ph idx=\"1\"/></p:nvPr></p:nvSpPr><p:txBody>" +
      paragraph("<a:pPr><a:buNone/></a:pPr>", "Unbulleted body") + paragraph("", "Body point") +
      "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
  const std::string presentation = "<p:presentation " + p + r + "><p:sldIdLst><p:sldId r:id=\"rId1\"/></p:sldIdLst></p:presentation>";
  // The slide is found in two steps: sldId names rId1, and rId1 points to slides/slide1.xml, taken
  // relative to the ppt folder. The id must match in both parts.
  const std::string relationships =
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Target="slides/slide1.xml" Type="slide"/></Relationships>)";
  const std::string pptx = write("boxes.pptx", office_package({{"ppt/presentation.xml", presentation},
                                                               {"ppt/_rels/presentation.xml.rels", relationships},
                                                               {"ppt/slides/slide1.xml", slide}}));
  // Third and Fourth both say startAt 3, yet the second becomes 4: repeating the start within one
  // run does not restart the count.
  EXPECT_EQ(converted(pptx, "pptx"),
            "## Slide 1\n\nPlain box text\n\n- 收入增长\n  - East\n3. Third\n4. Fourth\n\nUnbulleted body\n\n- Body point");
}

TEST_F(OfficeConvert, ParseDocumentCachesOfficeTextUnderOurParserId) {
  // A second fixture object used inside this test. TestBody is pure virtual in googletest's Test
  // class and needs a body before the type can be created, and the using lines make the named
  // members public in Repo.
  struct Repo : testing::RepositoryTest {
    void TestBody() override {}
    using RepositoryTest::at;
    using RepositoryTest::call;
    using RepositoryTest::SetUp;
    using RepositoryTest::write;
  } repo;
  // The framework does not run this object, so SetUp has to be called by hand before write or
  // call.
  repo.SetUp();
  repo.write("docs/report.docx", "");
  // copy_file creates no folders, so the empty write puts docs in place first; overwrite_existing
  // is then needed because the target already exists.
  fs::copy_file(sample("sample.docx"), repo.at("docs/report.docx"), fs::copy_options::overwrite_existing);
  const auto first = repo.call("parse_document", {{"path", repo.at("docs/report.docx")}});
  ASSERT_TRUE(first.ok) << first.error_text();
  EXPECT_EQ(first.value["text"], kWordLike);
  EXPECT_EQ(first.value["meta"]["parser"], kOfficeParserId);
  const auto second = repo.call("parse_document", {{"path", repo.at("docs/report.docx")}});
  EXPECT_EQ(second.value["cacheHit"], true);
}

TEST_F(OfficeConvert, EncryptedPackagesAreRefusedWithoutFallback) {
  // The streams are the same for every extension, so the refusal rests on what the container
  // holds. Equality with the bare message also shows that no fallback error was appended.
  for (const std::string extension : {"docx", "xlsx", "pptx", "xls", "doc"}) {
    const fs::path path = dir_.path() / ("locked." + extension);
    testing::write_compound_file(path, {{"EncryptionInfo", std::string(64, '\x04')}, {"EncryptedPackage", "xyz"}});
    EXPECT_EQ(error_of(path.string(), extension), "参数不合法：不支持加密或带密码的 Office 文档") << extension;
  }
}

TEST_F(OfficeConvert, LimitBreachesNameTheLimitAndSkipTheFallback) {
  // The 200 w:sdt elements go far past the limit, but the message says 129: parsing stops at the
  // first level beyond 128 and does not measure the full depth.
  std::string deep = "<w:document xmlns:w=\"w\"><w:body>";
  for (int i = 0; i < 200; ++i) deep += "<w:sdt>";
  deep += "<w:p><w:r><w:t>deep</w:t></w:r></w:p>";
  for (int i = 0; i < 200; ++i) deep += "</w:sdt>";
  deep += "</w:body></w:document>";
  const std::string docx = write("deep.docx", office_package({{"word/document.xml", deep}}));
  EXPECT_EQ(error_of(docx, "docx"), "参数不合法：文档超出 brenlo-office 安全限制 'max_xml_depth'：XML 嵌套 129 超过上限 128 层");

  // The declared size is refused before anything is inflated.
  auto bomb = testing::deflated_entry("word/document.xml", std::string(1 << 16, 'a'));
  // The header claims 300 MiB, 314572800 bytes, while the real data is 65536 bytes. The limit is
  // 256 MiB, 268435456 bytes, so only the claimed size can cause this refusal.
  bomb.uncompressed_size = 300u << 20;
  const std::string inflated = write("bomb.docx", testing::build_zip({bomb}));
  EXPECT_EQ(error_of(inflated, "docx"), "参数不合法：文档超出 brenlo-office 安全限制 'max_entry_size'：word/document.xml："
                                        "314572800 超过上限 268435456");
  // The fallback holds the same limits when it is called on its own.
  EXPECT_EQ(render_app_error(zip_fallback_text(inflated, "docx", false).error()),
            "参数不合法：文档超出 brenlo-office 安全限制 'max_entry_size'：word/document.xml：314572800 超过上限 268435456");
}

TEST_F(OfficeConvert, ZipFallbackStripsTheMarkupOfTheMainParts) {
  // Unclosed elements: the converter fails, the fallback reads the text between the tags.
  const std::string broken = "<w:document><w:body><w:p><w:r><w:t>A &amp; B</w:t></w:r><w:r><w:t>第二段</w:t></w:r>";
  const std::string docx = write("broken.docx", office_package({{"word/document.xml", broken}}));
  // Each text run gives one line here, and entities are left as written instead of being decoded.
  EXPECT_EQ(converted(docx, "docx"), "## 第 1 节\n\nA &amp; B\n第二段");
  EXPECT_EQ(converted(docx, "docx", true), "## Section 1\n\nA &amp; B\n第二段");

  // Slides in directory order; a wanted entry that is not UTF-8 is skipped, not counted.
  const std::string slides = write("slides.pptx", office_package({{"ppt/slides/slide2.xml", "<p><t>two</t"},
                                                                  {"ppt/slides/slide9.xml", "<t>\xff\xfe</t>"},
                                                                  {"ppt/slides/slide1.xml", "<t>one</t>"}}));
  // slide2 is section 1 and slide1 is section 2: numbers follow the sections actually written, not
  // the file names, and slide9 leaves no gap.
  EXPECT_EQ(converted(slides, "pptx"), "## 第 1 节\n\ntwo\n\n## 第 2 节\n\none");

  // Every entry must open, wanted or not.
  auto locked = testing::stored_entry("secret.bin", "x");
  // Bit 0 of the ZIP flags marks an entry as encrypted, so opening secret.bin fails although it
  // holds no document text.
  locked.flags = 1;
  // The unclosed paragraph makes the converter fail, which is what brings in the fallback and its
  // own error.
  const std::string guarded = write("guarded.odt", testing::build_zip({testing::stored_entry("content.xml", "<p>hi"), locked}));
  EXPECT_TRUE(error_of(guarded, "odt").starts_with(
      "内部错误：brenlo-office 提取 .odt 失败：XML 解析失败：")) << error_of(guarded, "odt");
  EXPECT_NE(error_of(guarded, "odt").find("；兼容解析器同样失败：内部错误：读取 ZIP 条目失败："), std::string::npos);
}

TEST_F(OfficeConvert, FailuresWithoutAFallbackCombineTheMessages) {
  // Plain text under .doc fails in the converter, and the missing fallback for .doc adds its own
  // error at the end. Start and end are checked apart, leaving the converter's detail open.
  const std::string doc = write("plain.doc", "not a word file");
  EXPECT_TRUE(error_of(doc, "doc").starts_with("内部错误：brenlo-office 提取 .doc 失败：")) << error_of(doc, "doc");
  EXPECT_TRUE(error_of(doc, "doc").ends_with("；兼容解析器同样失败：内部错误：.doc 没有可用的兼容解析器"));

  // Blank converter text: the fallback's own error alone.
  const std::string empty = write("empty.docx", office_package({{"word/document.xml", "<w:document><w:body/></w:document>"}}));
  EXPECT_EQ(error_of(empty, "docx"), "内部错误：.docx 的 ZIP 兜底解析没有取到正文");
  // The only word is inside the font table, which is not body text, and the rest is spaces, so the
  // result counts as blank.
  const std::string blank_rtf = write("blank.rtf", "{\\rtf1\\ansi {\\fonttbl hidden}   }");
  EXPECT_EQ(error_of(blank_rtf, "rtf"), "内部错误：.rtf 没有可用的兼容解析器");
}

TEST_F(OfficeConvert, SpreadsheetFallbackWritesTheCellTable) {
  // Unlike the Markdown tables, rows here have no separator line under the header, empty rows are
  // left out, and a pipe in a cell is replaced by a space: with a space on either side, Pear and
  // green end up three apart. Trailing empty cells stay, so a row can end in a bar and a space.
  EXPECT_EQ(*spreadsheet_to_text(sample("sample.xlsx"), "xlsx", false),
            "## 工作表 · 销售\n\n产品 | 数量 | 单价 | 在售\n苹果 | 12 | 3.5 | true\nPear   green | -4 | 2 | false\n"
            "合计 |  | 0.0000001 | \nline one line two |  |  | \n\n\n## 工作表 · Notes\n\n右下角\n");
  // An empty first sheet keeps its heading with nothing under it.
  EXPECT_EQ(*spreadsheet_to_text(sample("sample.xls"), "xls", true),
            "## Sheet · 空白\n\n\n\n## Sheet · 销售\n\n产品 | 数量 | 单价 | 在售\n苹果 | 12 | 3.5 | true\n"
            "Pear   green | -4 | 1234567.25 | false\n合计 |  | 100000 | \n");
  EXPECT_EQ(*spreadsheet_to_text(sample("sample.ods"), "ods", true),
            "## Sheet · 库存\n\n物品 | 数量\n铅笔 | 40\nPaper | 2.25\n");
  const std::string missing = (dir_.path() / "none.xlsx").string();
  EXPECT_TRUE(render_app_error(spreadsheet_to_text(missing, "xlsx", false).error())
                  .starts_with("内部错误：打开电子表格 '" + missing + "' 失败："));
}

TEST(OfficeText, CollectNonblankLinesTrimsAndDropsEmptyPieces) {
  // The ideographic space U+3000 is trimmed like ASCII whitespace, and a line holding just a tab
  // is dropped with the empty ones.
  EXPECT_EQ(collect_nonblank_lines("  a \n\n\t\nb\u3000\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(collect_nonblank_lines("").empty());
}

}  // namespace
}  // namespace brenlo
