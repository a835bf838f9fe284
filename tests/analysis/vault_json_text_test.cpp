#include <gtest/gtest.h>

#include "analysis/vault_json_text.h"
#include "lib/json_writer.h"
#include "sample_vault.h"
#include "support/temp_dir.h"

namespace brenlo::analysis {
namespace {

using testing::TempDir;

VaultAnalysis analyse(const TempDir& vault) {
  Result<VaultAnalysis> analysis = analyze_vault_files(default_analysis_options(), vault.path().string());
  EXPECT_TRUE(analysis.has_value()) << analysis.error().message;
  return analysis ? std::move(*analysis) : VaultAnalysis{};
}

// The written text must be the Json value's text, byte for byte, whatever the notes hold.
TEST(VaultAnalysisJsonText, IsTheTextOfTheJsonValue) {
  TempDir vault;
  write_sample_vault(vault, 40);
  vault.write("edge/fm.md", "---\nf: 1.0\ng: -0.0\nh: 0.1\ni: 1e5\nj: 123456789012345678.5\nk: .000001\n"
                            "t: \"\x07 \x7f \xE2\x80\xA8\"\nempty:\n---\n# \"Quoted\" \\ title\n");
  vault.write("edge/\"odd\" \\ name\t.md", "[[\"odd\" \\ name\t]] [x](%22odd%22%20%5C%20name.md)\n");
  vault.write("edge/empty.md", "");
  const VaultAnalysis analysis = analyse(vault);
  ASSERT_EQ(analysis.files.size(), 43u);
  const std::optional<std::string> text = vault_analysis_json_text(analysis);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, to_json(analysis).dump());

  TempDir empty;
  const VaultAnalysis nothing = analyse(empty);
  EXPECT_EQ(vault_analysis_json_text(nothing), to_json(nothing).dump());
}

// The strings are escaped eight bytes at a time where nothing needs escaping: every byte that
// may need it, at every place within a block, must come out as the JSON library writes it.
TEST(AppendJsonString, WritesWhatTheJsonLibraryWrites) {
  std::vector<std::string> texts = {"", "plain", "中文 and ünïcödé 😀 long enough to take several blocks"};
  for (int c = 0; c < 0x80; ++c) {
    for (std::size_t at : {0u, 3u, 7u, 8u, 12u, 15u, 16u}) {
      std::string text = "abcdefghijklmnop中文qrstu";
      text.insert(at, 1, static_cast<char>(c));
      texts.push_back(text);
    }
  }
  for (const std::string& text : texts) {
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(out, Json(text).dump()) << text;
    EXPECT_EQ(json_string_size(text), out.size()) << text;
  }
}

// A name that is not UTF-8 is left to the Json value, which reports it in its own way.
TEST(VaultAnalysisJsonText, LeavesANameThatIsNotUtf8ToTheJsonValue) {
  TempDir vault;
  vault.write("fine.md", "[[bad]]");
  vault.write("bad\xFF.md", "text");
  const VaultAnalysis analysis = analyse(vault);
  EXPECT_EQ(vault_analysis_json_text(analysis), std::nullopt);
}

}  // namespace
}  // namespace brenlo::analysis
