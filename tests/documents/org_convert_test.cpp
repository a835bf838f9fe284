/*
 * Checks the conversion of Org text to Markdown at two levels. A table of small inputs goes
 * through org_text_to_markdown and is compared with the exact output, covering headings, blocks,
 * directives, tables, links and line ends. The file tests write a real file and go through
 * org_to_markdown and convert_document, checking the parser id and the error for a file that can't
 * be read as text.
 */
#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/org.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

// `name` becomes the end of the test's name, so it must be unique in the table and use just
// letters, digits and underscores, or GoogleTest rejects it.
struct OrgCase {
  const char* name;
  std::string org;
  std::string markdown;
};

class OrgToMarkdown : public ::testing::TestWithParam<OrgCase> {};

TEST_P(OrgToMarkdown, ConvertsByTheLineRules) {
  EXPECT_EQ(org_text_to_markdown(GetParam().org), GetParam().markdown);
}

// Many cases pin where a rule stops: stars need a following space and no indent to make a heading,
// seven stars are capped at six hashes, and an unclosed block gets its closing fence at the end of
// the text. A link ends at the first "]]", so "[[b] c [[d]]" yields the target "b] c [[d".
INSTANTIATE_TEST_SUITE_P(
    Lines, OrgToMarkdown,
    ::testing::Values(
        OrgCase{"heading_with_link", "** See [[https://a.example][the site]] now",
                "## See [the site](https://a.example) now"},
        OrgCase{"emphasis_is_no_heading", "*bold* text", "*bold* text"},
        OrgCase{"seven_stars_give_six", "******* deep", "###### deep"},
        OrgCase{"empty_heading", "** ", "## "},
        OrgCase{"stars_alone", "***", "***"},
        OrgCase{"indented_stars_are_no_heading", "  * item", "  * item"},
        OrgCase{"unclosed_source_block", "#+BEGIN_SRC python :results output\nprint(1)",
                "```python\nprint(1)\n```"},
        OrgCase{"block_copies_lines_unchanged",
                "#+begin_example\n* not a heading\n#+TITLE: kept\n[[x]]\n#+end_example\nafter [[x]]",
                "```text\n* not a heading\n#+TITLE: kept\n[[x]]\n```\nafter <x>"},
        OrgCase{"quote_block", "  #+BEGIN_QUOTE  \nwise words\n#+END_QUOTE", "```text\nwise words\n```"},
        OrgCase{"end_marker_of_another_block_stays_inside", "#+BEGIN_SRC\n#+END_EXAMPLE\n#+END_SRC",
                "```\n#+END_EXAMPLE\n```"},
        OrgCase{"title_any_case", "#+title:  My Notes ", "# My Notes"},
        OrgCase{"dropped_directives", "#+options: toc:nil\n#+PROPERTY: a b\n#+SetupFile: x\nbody", "body"},
        OrgCase{"label_directive", "#+AUTHOR: Ada", "**Author:** Ada"},
        OrgCase{"label_with_underscores", "#+export_file_name: out", "**Export file name:** out"},
        OrgCase{"hash_plus_without_colon", "#+STARTUP", "#+STARTUP"},
        OrgCase{"key_with_space_or_dash", "#+MY KEY: v\n#+MY-KEY: v", "#+MY KEY: v\n#+MY-KEY: v"},
        OrgCase{"empty_key", "#+: v", "#+: v"},
        OrgCase{"table_rule_with_crossings", "|---+---|", "|---|---|"},
        OrgCase{"table_rule_without_crossings", "|-------|", "|-------|"},
        OrgCase{"table_row", "| a | b+c |", "| a | b+c |"},
        OrgCase{"bare_link", "go [[file:notes.org]] then", "go <file:notes.org> then"},
        OrgCase{"unclosed_link", "a [[b c", "a [[b c"},
        OrgCase{"link_closes_at_first_brackets", "a [[b] c [[d]] [[e", "a <b] c [[d> [[e"},
        OrgCase{"two_links", "[[a][A]] and [[b]]", "[A](a) and <b>"},
        OrgCase{"windows_line_ends", "* A\r\nb\rc\r\n", "# A\nb\nc\n"},
        OrgCase{"trailing_newline_keeps_empty_line", "x\n", "x\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrgFile, CarriesTheOrgParserId) {
  testing::TempDir dir;
  const auto path = dir.write("notes.org", "#+TITLE: T\n* H\n");
  const auto converted = org_to_markdown(path.string());
  ASSERT_TRUE(converted.has_value());
  EXPECT_EQ(converted->text, "# T\n# H\n");
  EXPECT_EQ(converted->parser, "org");
  // The same file through the general entry point must pick this converter too.
  EXPECT_EQ(convert_document(path.string(), "org", true)->parser, "org");
}

TEST(OrgFile, ReadFailuresAreInternalErrors) {
  testing::TempDir dir;
  const auto missing = (dir / "missing.org").string();
  const auto error = org_to_markdown(missing).error();
  EXPECT_EQ(error.variant, AppError::Variant::Internal);
  EXPECT_TRUE(error.message.starts_with("读取 Org 文件 '" + missing + "' 失败：")) << error.message;

  // The length is given because the array holds a NUL, at which a plain C string would end. The
  // byte 0xFF can't occur in UTF-8, so the file exists but fails as text.
  const auto binary = dir.write("binary.org", std::string("\xff\xfe\x00z", 4));
  EXPECT_TRUE(org_to_markdown(binary.string()).error().message.starts_with("读取 Org 文件 '"));
}

}  // namespace
}  // namespace brenlo
