/*
 * Pins down what the two ingest steps send to the model: the fixed prompts, the repository's own
 * rules appended to them, and the source text cut to a limit. Most tests run a table of named
 * cases and compare whole strings, so a changed separator or heading fails as well. The last test
 * works on files in a temporary repository and follows the rules from default text on disk,
 * through the user's edits, back to what the prompts would receive.
 */
#include "knowledge/prompt/ingest_prompts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "knowledge/prompt/knowledge_rules.h"
#include "knowledge/store/knowledge_layout.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace brenlo {
namespace {

using testing::read_text;

using testing::repeat;

TEST(IngestPrompt, FixedTextsHaveTheirExactSize) {
  // A changed character in any of these texts changes what every repository's ingest sends or writes.
  EXPECT_EQ(kIngestAnalysisPrompt.size(), 422u);
  EXPECT_EQ(kIngestWritingPrompt.size(), 322u);
  EXPECT_EQ(kDefaultSchemaText.size(), 516u);
  EXPECT_EQ(kDefaultPurposeText.size(), 247u);
  EXPECT_TRUE(kDefaultPurposeText.starts_with("# 知识库用途\n\n本知识库由 Brenlo 从 `raw/`"));
  EXPECT_TRUE(kDefaultSchemaText.ends_with("仓库根不新增任何文件。\n"));
}

TEST(IngestPrompt, RulesFollowTheSystemPromptPurposeFirst) {
  // Exactly as long as the limit for the purpose text. The long case adds a leading space and 1000
  // more characters: the space must be trimmed first, or it would use up one of the 4000 places
  // and the last "用" would be lost.
  const std::string purpose_4000 = repeat("用", 4000);
  const struct {
    const char* name;
    KnowledgeRules rules;
    std::string appended;
  } cases[] = {
      {"no rules", {}, ""},
      {"blank rules", {" \n\t", "\u3000\n"}, ""},
      {"schema only", {"", "  规范\n"}, "\n\n【知识库组织规范（wiki/_meta/schema.md），必须遵守】\n规范"},
      {"purpose only", {"\n用途 ", ""}, "\n\n【知识库用途（wiki/_meta/purpose.md），必须遵守】\n用途"},
      {"both",
       {"用途", "规范"},
       "\n\n【知识库用途（wiki/_meta/purpose.md），必须遵守】\n用途"
       "\n\n【知识库组织规范（wiki/_meta/schema.md），必须遵守】\n规范"},
      {"long purpose cut by characters after trimming",
       {" " + purpose_4000 + repeat("余", 1000), ""},
       "\n\n【知识库用途（wiki/_meta/purpose.md），必须遵守】\n" + purpose_4000},
  };
  // Each case expects the prompt unchanged plus the appended part, so blank rules must add
  // nothing, not even a heading.
  for (const auto& c : cases) {
    EXPECT_EQ(append_knowledge_rules(kIngestAnalysisPrompt, c.rules), std::string(kIngestAnalysisPrompt) + c.appended)
        << c.name;
  }
}

// The limit is 12000 characters, not bytes, and the marker comes on top of it. In the last case
// 11999 letters and one emoji make 12000, so the second emoji goes; a cut at byte 12000 would have
// split the first. Short text is sent with its spaces and line breaks untouched.
TEST(IngestPrompt, SourceTextIsCutByCharactersWithAMarker) {
  const struct {
    const char* name;
    std::string text;
    std::string sent;
  } cases[] = {
      {"short, untrimmed", " a \n", " a \n"},
      {"exactly the limit", repeat("a", 12000), repeat("a", 12000)},
      {"one over", repeat("a", 12001), repeat("a", 12000) + "\n\n[资料已截断]"},
      {"Chinese at the limit (36000 bytes)", repeat("字", 12000), repeat("字", 12000)},
      {"Chinese over the limit", repeat("字", 12000) + "尾", repeat("字", 12000) + "\n\n[资料已截断]"},
      {"a four-byte character is not split", repeat("a", 11999) + "😀😀", repeat("a", 11999) + "😀\n\n[资料已截断]"},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate_source_text(c.text), c.sent) << c.name;
}

// Terms are trimmed and cut before they are compared. Two terms that differ only in their 61st
// character thus become equal, and the second is dropped. Comparison is case-sensitive, and the
// first occurrence keeps its place.
TEST(IngestPrompt, TermsAreTrimmedCutAndDeduplicatedInOrder) {
  const std::string sixty = repeat("词", 60);
  const struct {
    const char* name;
    std::vector<std::string> terms;
    std::vector<std::string> kept;
  } cases[] = {
      {"case matters", {" 向量 ", "向量", "", "Vector", "vector"}, {"向量", "Vector", "vector"}},
      {"blank and full-width blank dropped", {"\u3000", " \t", "a"}, {"a"}},
      {"cut to 60 characters, then compared", {sixty + "甲", sixty + "乙", "b"}, {sixty, "b"}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_terms(c.terms), c.kept) << c.name;
}

TEST(IngestPrompt, BothExchangesAreASystemAndAUserMessage) {
  // The schema is left empty, so the system message must end after the purpose section in both
  // steps.
  const KnowledgeRules rules{"用途", ""};
  const std::string system_suffix = "\n\n【知识库用途（wiki/_meta/purpose.md），必须遵守】\n用途";
  const std::string metadata = R"({"title":"T","page_type":"concepts","summary":"s","topics":[],"links":[]})";

  const auto analysis = analysis_messages(rules, "笔记.md", "正文");
  ASSERT_EQ(analysis.size(), 2u);
  EXPECT_EQ(analysis[0].role, "system");
  EXPECT_EQ(analysis[0].content, std::string(kIngestAnalysisPrompt) + system_suffix);
  EXPECT_EQ(analysis[1].role, "user");
  EXPECT_EQ(analysis[1].content, "来源文件：笔记.md\n\n请分析以下资料内容：\n\n正文");

  const auto writing = writing_messages(rules, "笔记.md", metadata, "正文");
  ASSERT_EQ(writing.size(), 2u);
  EXPECT_EQ(writing[0].role, "system");
  EXPECT_EQ(writing[0].content, std::string(kIngestWritingPrompt) + system_suffix);
  EXPECT_EQ(writing[1].role, "user");
  EXPECT_EQ(writing[1].content, "来源文件：笔记.md\n\n页面元信息：" + metadata + "\n\n原始资料：\n\n正文");
  // The mock provider answers step 1 by the word "分析"; step 2 must not carry it on its own.
  EXPECT_EQ(writing[1].content.find("分析"), std::string::npos);

  // The source text is the end of the user message, so the cut and its marker must show up there
  // too.
  const auto long_source = analysis_user_text("a.txt", repeat("x", 12001));
  EXPECT_TRUE(long_source.ends_with(repeat("x", 12000) + "\n\n[资料已截断]"));
}

TEST(IngestPromptRules, DefaultsFillOnlyMissingFilesAndAreReadBack) {
  const testing::TempDir repo;
  const KnowledgeLayout layout = knowledge_layout_at(repo.path());
  // A missing rules file reads as an empty rule and not as an error.
  EXPECT_EQ(read_knowledge_rules(layout).purpose, "");

  ASSERT_TRUE(ensure_default_rules(layout).has_value());
  EXPECT_EQ(read_text(layout.schema_md), kDefaultSchemaText);
  EXPECT_EQ(read_text(layout.purpose_md), kDefaultPurposeText);

  // What the user wrote stays, and is what the prompts get.
  repo.write("wiki/_meta/purpose.md", "只写用途");
  // These two bytes are not valid UTF-8. The file must survive as the user left it, while the
  // prompts get an empty schema.
  repo.write("wiki/_meta/schema.md", "\xff\xfe");
  ASSERT_TRUE(ensure_default_rules(layout).has_value());
  EXPECT_EQ(read_text(layout.purpose_md), "只写用途");
  EXPECT_EQ(read_text(layout.schema_md), "\xff\xfe");
  const KnowledgeRules rules = read_knowledge_rules(layout);
  EXPECT_EQ(rules.purpose, "只写用途");
  EXPECT_EQ(rules.schema, "") << "text that is not UTF-8 is no rule";

  // Something else under the name is not replaced either; it reads as no rule.
  std::filesystem::remove(layout.schema_md);
  // Puts a directory where the schema file belongs. The "kept" folder inside would vanish if the
  // defaults replaced that directory, so its presence proves that nothing was overwritten.
  std::filesystem::create_directories(layout.schema_md / "kept");
  ASSERT_TRUE(ensure_default_rules(layout).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(layout.schema_md / "kept"));
  EXPECT_EQ(read_knowledge_rules(layout).schema, "");
}

}  // namespace
}  // namespace brenlo
