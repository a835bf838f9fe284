/*
 * Feeds tables of inputs through the entry-name check, the document-extension check and the
 * reading of an optional kind argument, without touching the disk. In the first two tests a row
 * holds either an expected result or a refusal text: a row without refusal text takes the success
 * branch, and otherwise the error must equal invalid_input of that text. The extension table
 * repeats some inputs of the name table, because a document name is cleaned and refused by the
 * same rules before its extension counts.
 */
#include <gtest/gtest.h>

#include "commands/fs_names.h"
#include "name_refusals.h"

namespace brenlo {
namespace {

// Shared by both tables, so the two checks have to refuse an empty name in the same words.
const std::string kEmpty = "名称不能为空";

struct NameCase {
  std::string input;
  std::string cleaned;  // empty when refused
  // Chooses the branch in the loop: when it holds text, cleaned is not compared at all.
  std::string refusal;
};

TEST(ValidateEntryName, CleansOrRefusesEachName) {
  // Trimming covers the ideographic space U+3000 as well as ASCII spaces, and trailing dots go
  // too. That is why "..." and " . " end up as empty names and not hidden ones. "../x" has both a
  // leading dot and a slash and gets the hidden-name refusal, which fixes the order of the two
  // checks. The literal "a\x7f" "b" is split because the hex escape would otherwise take the b as
  // a further digit.
  const NameCase cases[] = {
      {"  日记  ", "日记", ""},
      {"\u3000note\u3000", "note", ""},
      {"note.", "note", ""},
      {"note...", "note", ""},
      {"a.b", "a.b", ""},
      {"", "", kEmpty},
      {"   ", "", kEmpty},
      {"...", "", kEmpty},
      {" . ", "", kEmpty},
      {".hidden", "", testing::kHiddenNameRefusal},
      {"..", "", kEmpty},
      {"../x", "", testing::kHiddenNameRefusal},
      {"a/b", "", testing::kForbiddenCharactersRefusal},
      {"a\\b", "", testing::kForbiddenCharactersRefusal},
      {"C:", "", testing::kForbiddenCharactersRefusal},
      {"a*b", "", testing::kForbiddenCharactersRefusal},
      {"a?b", "", testing::kForbiddenCharactersRefusal},
      {"a\"b", "", testing::kForbiddenCharactersRefusal},
      {"a<b", "", testing::kForbiddenCharactersRefusal},
      {"a>b", "", testing::kForbiddenCharactersRefusal},
      {"a|b", "", testing::kForbiddenCharactersRefusal},
      {"a\tb", "", testing::kForbiddenCharactersRefusal},
      {"a\x7f" "b", "", testing::kForbiddenCharactersRefusal},
      {"a\u0085b", "", testing::kForbiddenCharactersRefusal},
      {"a\u009fb", "", testing::kForbiddenCharactersRefusal},
      {"a\u00a0b", "a\u00a0b", ""},  // NBSP inside a name is no control character
      {"é", "é", ""},
  };
  for (const NameCase& c : cases) {
    const auto result = validate_entry_name(c.input);
    if (c.refusal.empty()) {
      // Has to be an ASSERT, since the next line dereferences the result.
      ASSERT_TRUE(result.has_value()) << c.input;
      EXPECT_EQ(*result, c.cleaned) << c.input;
    } else {
      ASSERT_FALSE(result.has_value()) << c.input;
      EXPECT_EQ(result.error(), invalid_input(c.refusal)) << c.input;
    }
  }
}

struct ExtensionCase {
  std::string name;
  DocumentKind kind;
  std::string file_name;  // empty when refused
  std::string refusal;
};

TEST(EnsureDocumentExtension, AddsTheDefaultOrChecksTheKindsList) {
  const std::string markdown_list = "（可用：md / markdown / mdown / mkd / txt）";
  // The default extension is added after cleaning: "note." loses its dot and then becomes
  // "note.md". An accepted extension keeps the case it was typed in, as in "note.MD", while a
  // refusal prints it in lower case, so "plan.DOC" is reported as ".doc".
  const ExtensionCase cases[] = {
      {" 日记 ", DocumentKind::Markdown, "日记.md", ""},
      {"note.", DocumentKind::Markdown, "note.md", ""},
      {"note.MD", DocumentKind::Markdown, "note.MD", ""},
      {"a.markdown", DocumentKind::Markdown, "a.markdown", ""},
      {"a.TXT", DocumentKind::Markdown, "a.TXT", ""},
      {"x", DocumentKind::MindMap, "x.km", ""},
      {"map.KM", DocumentKind::MindMap, "map.KM", ""},
      {"note.km", DocumentKind::Markdown, "", ".km 不是受支持的文档扩展名" + markdown_list},
      {"plan.doc", DocumentKind::Markdown, "", ".doc 不是受支持的文档扩展名" + markdown_list},
      {"plan.DOC", DocumentKind::Markdown, "", ".doc 不是受支持的文档扩展名" + markdown_list},
      {"b.md", DocumentKind::MindMap, "", ".md 不是受支持的思维导图扩展名（可用：km）"},
      {"", DocumentKind::Markdown, "", kEmpty},
      {".md", DocumentKind::Markdown, "", testing::kHiddenNameRefusal},
      {"a:b.md", DocumentKind::Markdown, "", testing::kForbiddenCharactersRefusal},
  };
  for (const ExtensionCase& c : cases) {
    const auto result = ensure_document_extension(c.name, c.kind);
    if (c.refusal.empty()) {
      ASSERT_TRUE(result.has_value()) << c.name;
      EXPECT_EQ(*result, c.file_name) << c.name;
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), invalid_input(c.refusal)) << c.name;
    }
  }
}

TEST(DocumentKindArg, OnlyKmOrMindmapInAnyCaseMeanAMindMap) {
  // The argument is compared without trimming, so " km" is not a mind map. Unknown words fall back
  // to Markdown and are not an error.
  const std::pair<std::optional<std::string>, DocumentKind> cases[] = {
      {std::nullopt, DocumentKind::Markdown},
      {"km", DocumentKind::MindMap},
      {"KM", DocumentKind::MindMap},
      {"MindMap", DocumentKind::MindMap},
      {"mindmap", DocumentKind::MindMap},
      {" km", DocumentKind::Markdown},
      {"mind map", DocumentKind::Markdown},
      {"markdown", DocumentKind::Markdown},
      {"", DocumentKind::Markdown},
  };
  for (const auto& [kind, expected] : cases) {
    EXPECT_EQ(document_kind_arg(kind), expected) << kind.value_or("(none)");
  }
}

}  // namespace
}  // namespace brenlo
