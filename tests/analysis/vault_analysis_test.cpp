/*
 * Runs the vault analysis on real temporary folders, from the directory walk through the reading
 * of each note to the finished JSON record. Some tests call the whole analysis; others call the
 * walk and the reading step separately, so that they can change files in between or compare shared
 * work with single calls. Refused notes must appear with a reason without spoiling the rest, and
 * symbolic links must not be followed. Expected records are often whole JSON strings, so key order
 * and note order are checked too.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <regex>

#include "analysis/vault_analysis.h"
#include "sample_vault.h"
#include "support/temp_dir.h"

namespace brenlo::analysis {
namespace {

using testing::TempDir;

std::vector<std::string> paths_of(const VaultAnalysis& analysis) {
  std::vector<std::string> paths;
  for (const NoteAnalysis& note : analysis.files) paths.push_back(note.path);
  return paths;
}

TEST(AnalyzeVaultFiles, AnEmptyFolderGivesAnEmptyRecord) {
  TempDir vault;
  const Result<VaultAnalysis> analysis = analyze_vault_files(default_analysis_options(), vault.path().string());
  ASSERT_TRUE(analysis.has_value());
  const Json json = to_json(*analysis);
  EXPECT_EQ(json["root"], vault.path().string());
  EXPECT_EQ(json["summary"].dump(),
            R"({"files":0,"bytes":0,"lines":0,"characters":0,"words":0,"internalLinks":0,)"
            R"("internalLinkOccurrences":0,"uniqueTargets":0,"brokenLinks":0,"orphans":0,"images":0,"codeBlocks":0,)"
            R"("skipped":0})");
  EXPECT_EQ(json["graph"].dump(), R"({"edges":[],"outgoing":{},"backlinks":{},"brokenLinks":[],"orphans":[]})");
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  // The order of the keys is part of the record, so a new field must be added here at its exact
  // place.
  EXPECT_EQ(keys, (std::vector<std::string>{"root", "generatedAt", "options", "summary", "files", "graph", "skipped"}));
  EXPECT_EQ(json["skipped"].dump(), "[]");
  const Json& options = json["options"];
  EXPECT_EQ(options["includeCodeBlocks"], false);
  EXPECT_EQ(options["referenceLinks"], true);
  // The sizes and end entries pin the default lists; a change to the defaults has to be repeated
  // here.
  EXPECT_EQ(options["assetExtensions"].size(), 45u);
  EXPECT_EQ(options["assetExtensions"].front(), "png");
  EXPECT_EQ(options["assetExtensions"].back(), "jar");
  EXPECT_EQ(options["excludedDirs"].size(), 13u);
  EXPECT_EQ(options["excludedDirs"].back(), "release");
}

TEST(AnalyzeVaultFiles, WalksNotesOnlyAndSkipsHiddenAndExcludedNames) {
  TempDir vault;
  // Only .md and .markdown count as note extensions, in any case; .mdown and .mkd do not. Names
  // starting with a dot are passed over for files and folders alike, and excluded folder names
  // match in any case, as "Node_Modules" shows.
  for (const char* name : {"b.md", "a/x.Markdown", "README.MD", "z.txt", "n.mdown", "n.mkd", ".hidden.md",
                           ".obsidian/o.md", "Node_Modules/m.md", "build/b.md", "sub/.git/g.md", "sub/deep/d.md"}) {
    vault.write(name, "text");
  }
  // If links were followed, sub/deep/d.md and b.md would each be listed a second time under
  // another name.
  std::filesystem::create_symlink(vault / "sub", vault / "link-to-sub");
  std::filesystem::create_symlink(vault / "b.md", vault / "link.md");
  // The trailing slash must come back unchanged in the root, yet leave no trace in the relative
  // note paths. These are sorted with capitals first, so "README.MD" precedes "a/x.Markdown".
  const Result<VaultAnalysis> analysis = analyze_vault_files(default_analysis_options(), vault.path().string() + "/");
  ASSERT_TRUE(analysis.has_value()) << analysis.error().message;
  EXPECT_EQ(paths_of(*analysis), (std::vector<std::string>{"README.MD", "a/x.Markdown", "b.md", "sub/deep/d.md"}));
  EXPECT_EQ(analysis->root, vault.path().string() + "/");
}

TEST(AnalyzeVaultFiles, LinksTheNotesAndSumsTheSummary) {
  TempDir vault;
  vault.write("a.md", "# A\n[[B]] [[B]] [x](missing.md) ![i](i.png)\n```\ncode\n```\n");
  vault.write("b.md", "中文内容");
  vault.write("c.md", "alone");
  const Result<VaultAnalysis> analysis = analyze_vault_files(default_analysis_options(), vault.path().string());
  ASSERT_TRUE(analysis.has_value());
  const Json json = to_json(*analysis);
  // Bytes are 57 + 12 + 5 = 74 and characters 57 + 4 + 5 = 66, as each of the four Chinese
  // characters takes three bytes. The final newline of a.md opens a sixth line, so lines are 6 + 1
  // + 1 = 8. The repeated [[B]] counts once in internalLinks but twice in internalLinkOccurrences.
  EXPECT_EQ(json["summary"].dump(),
            R"({"files":3,"bytes":74,"lines":8,"characters":66,"words":14,"internalLinks":2,)"
            R"("internalLinkOccurrences":3,"uniqueTargets":2,"brokenLinks":1,"orphans":1,"images":1,"codeBlocks":1,)"
            R"("skipped":0})");
  EXPECT_EQ(json["graph"]["orphans"].dump(), R"(["c.md"])");
  // A target without a note gets its own key, after those of the notes. b.md has no links of its
  // own, but this backlink keeps it from being an orphan.
  EXPECT_EQ(json["graph"]["backlinks"].dump(), R"({"a.md":[],"b.md":["a.md"],"c.md":[],"missing":["a.md"]})");
  // The fraction has seven free digits followed by two fixed zeros, because times are written in
  // steps of 100 nanoseconds.
  EXPECT_TRUE(std::regex_match(json["generatedAt"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{7}00Z)")));
}

struct SkipCase {
  std::string path;
  SkipReason reason;
  std::string detail;
};

// The order of the skipped notes is checked along with their content. The size check guards the
// indexing below, but a failed ASSERT only leaves this helper: the calling test goes on.
void expect_skipped(const VaultAnalysis& analysis, const std::vector<SkipCase>& expected) {
  ASSERT_EQ(analysis.skipped.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(analysis.skipped[i].path, expected[i].path);
    EXPECT_EQ(skip_reason_name(analysis.skipped[i].reason), skip_reason_name(expected[i].reason)) << expected[i].path;
    EXPECT_EQ(analysis.skipped[i].detail, expected[i].detail) << expected[i].path;
  }
}

// Notes that cannot be read (too large, not text, not permitted) or analysed are left out with
// their reason;
// the others are analysed and linked as if those were there but had no links of their own: a link
// to a note left out is no broken link.
TEST(AnalyzeVaultFiles, LeavesOutNotesItCannotReadAndKeepsTheRest) {
  TempDir vault;
  vault.write("b.md", "[[a]]");
  vault.write("c.md", "#tag");
  // This link must leave no trace: were the note read, huge.md would show up among the backlinks
  // of a.md.
  vault.write("huge.md", "[[a]]");
  // One byte above the limit is the smallest size that must be refused.
  std::filesystem::resize_file(vault / "huge.md", kMaxNoteBytes + 1);  // sparse: costs no disk
  // A lone 0xE9 byte followed by nothing is not valid UTF-8.
  vault.write("latin1.md", "caf\xE9");
  vault.write("knotted.md", "# a" + std::string(20'000, ' ') + "b");  // beyond the patterns' work bound
  // Listed in path order, which is the order the analysis must report; "locked.md" can be appended
  // later because it sorts last.
  std::vector<SkipCase> expected{
      {"huge.md", SkipReason::TooLarge, "File too large"},
      {"knotted.md", SkipReason::TooComplex, "无法分析笔记（knotted.md）：标题正则：内容过于复杂，超出匹配的资源上限"},
      {"latin1.md", SkipReason::NotText, "文件内容不是有效的 UTF-8 文本"}};
  std::string links = "[[b]] [[c]] [[nowhere]] [[HUGE]] [x](latin1.md)";
  // Keys for targets that are not analysed notes follow in the order in which a.md first links to
  // them, so this string must keep step with the links above.
  std::string later_backlinks = R"("nowhere":["a.md"],"huge.md":["a.md"],"latin1.md":["a.md"])";
  if (::geteuid() != 0) {  // root reads a file of any mode; the link swap below covers that case too
    ::chmod(vault.write("locked.md", "[[a]]").c_str(), 0);
    expected.push_back({"locked.md", SkipReason::Unreadable, "Permission denied"});
    links += " [[locked]]";
    later_backlinks += R"(,"locked.md":["a.md"])";
  }
  // Written last because its text depends on whether the locked note could be set up.
  vault.write("a.md", links);

  const Result<VaultAnalysis> analysis = analyze_vault_files(default_analysis_options(), vault.path().string());
  ASSERT_TRUE(analysis.has_value()) << analysis.error().message;
  EXPECT_EQ(paths_of(*analysis), (std::vector<std::string>{"a.md", "b.md", "c.md"}));
  expect_skipped(*analysis, expected);
  const Json json = to_json(*analysis);
  EXPECT_EQ(json["summary"]["files"], 3);
  EXPECT_EQ(json["summary"]["skipped"], expected.size());
  EXPECT_EQ(json["summary"]["brokenLinks"], 1);
  EXPECT_EQ(json["graph"]["brokenLinks"][0]["link"]["target"], "nowhere");
  std::vector<std::string> resolved;
  for (const Json& edge : json["graph"]["edges"]) resolved.push_back(edge["resolved"].is_null() ? "-" : edge["resolved"]);
  // Edges come in note order, so those of a.md stand before the single one of b.md. [[HUGE]] finds
  // "huge.md" despite its case, and only [[nowhere]] stays unresolved.
  std::vector<std::string> expected_resolved{"b.md", "c.md", "-", "huge.md", "latin1.md"};
  if (::geteuid() != 0) expected_resolved.push_back("locked.md");
  expected_resolved.push_back("a.md");  // b.md's own link
  EXPECT_EQ(resolved, expected_resolved);
  EXPECT_EQ(json["graph"]["backlinks"].dump(),
            R"({"a.md":["b.md"],"b.md":["a.md"],"c.md":["a.md"],)" + later_backlinks + "}");
  EXPECT_FALSE(json["graph"]["outgoing"].contains("huge.md"));  // its links are unknown
  // c.md has no links but is linked from a.md, and notes left out are not listed as orphans.
  EXPECT_EQ(json["graph"]["orphans"].dump(), "[]");
  EXPECT_EQ(json["skipped"][0].dump(), R"({"path":"huge.md","reason":"tooLarge","detail":"File too large"})");
}

// The notes are analysed on several threads; the records must be those of a one-by-one pass,
// in file order, and the notes left out must be listed in that order too.
TEST(AnalyzeVaultNotes, SharedWorkGivesTheRecordsOfAOneByOnePass) {
  TempDir vault;
  write_sample_vault(vault, 600);
  std::vector<VaultFile> files;
  ASSERT_TRUE(walk_vault_dir(vault.path(), vault.path(), default_analysis_options(), files).has_value());
  // The checks below address notes by index, so the list needs a fixed order before it is used.
  std::sort(files.begin(), files.end(), [](const VaultFile& a, const VaultFile& b) { return a.relative < b.relative; });
  ASSERT_EQ(files.size(), 600u);

  const VaultNotes shared = analyze_vault_notes(default_analysis_options(), vault.path(), files);
  EXPECT_TRUE(shared.skipped.empty());
  ASSERT_EQ(shared.analysed.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The same file is analysed again by itself, giving the record that the shared pass must match
    // byte for byte.
    const Result<NoteAnalysis> alone = analyze_vault_file(default_analysis_options(), vault.path(), files[i].absolute,
                                                       files[i].relative);
    ASSERT_TRUE(alone.has_value());
    ASSERT_EQ(to_json(shared.analysed[i]).dump(), to_json(*alone).dump()) << files[i].relative;
  }

  // One index is the last of the 600, where an error at the end of the list would show; the other
  // two leave gaps further up.
  const std::vector<std::size_t> bad{37, 420, 599};
  // Only the contents change, so the list from the walk still fits the folder and can be passed
  // again.
  for (const std::size_t i : bad) vault.write(files[i].relative, "bad \xFF");
  const VaultNotes mixed = analyze_vault_notes(default_analysis_options(), vault.path(), files);
  ASSERT_EQ(mixed.analysed.size(), files.size() - bad.size());
  ASSERT_EQ(mixed.skipped.size(), bad.size());
  for (std::size_t k = 0; k < bad.size(); ++k) EXPECT_EQ(mixed.skipped[k].path, files[bad[k]].relative);
  // With file 37 left out, the records close up and file 38 takes its index; 420 and 599 come
  // later and do not shift it.
  EXPECT_EQ(mixed.analysed[37].path, files[38].relative);
}

// The walk lists no link; a note swapped for one (or behind a folder swapped for one) between the
// walk and the read is refused rather than read wherever the link leads.
TEST(AnalyzeVaultNotes, ANoteSwappedForALinkAfterTheWalkIsNotReadThroughIt) {
  TempDir vault;
  TempDir outside;
  outside.write("a.md", "[[someone else's]]");
  vault.write("a.md", "# mine");
  vault.write("sub/a.md", "# mine");
  // The list is taken while both notes are still plain files, and is used unchanged after the
  // swap.
  std::vector<VaultFile> files;
  ASSERT_TRUE(walk_vault_dir(vault.path(), vault.path(), default_analysis_options(), files).has_value());
  std::sort(files.begin(), files.end(), [](const VaultFile& a, const VaultFile& b) { return a.relative < b.relative; });
  ASSERT_EQ(files.size(), 2u);

  // Two different swaps: a.md itself becomes a link, while sub/a.md is still a plain file reached
  // through a linked folder. Checking only the last part of the path would catch the first and
  // miss the second.
  std::filesystem::remove(vault / "a.md");
  std::filesystem::create_symlink(outside / "a.md", vault / "a.md");
  std::filesystem::remove_all(vault / "sub");
  std::filesystem::create_symlink(outside.path(), vault / "sub");
  for (const VaultFile& file : files) {
    const Result<NoteAnalysis> note = analyze_vault_file(default_analysis_options(), vault.path(), file.absolute,
                                                         file.relative);
    ASSERT_FALSE(note.has_value()) << file.relative;
    // The message names the full path and ends with the system's text for ELOOP.
    EXPECT_EQ(note.error(),
              internal_error("读取文件失败（" + file.absolute.string() + "）：Too many levels of symbolic links"));
  }
  // In a vault's analysis they are left out as unreadable, whoever runs it (root included).
  const VaultNotes notes = analyze_vault_notes(default_analysis_options(), vault.path(), files);
  // The skipped record carries the path in its own field, so its detail is the system's text
  // alone.
  EXPECT_TRUE(notes.analysed.empty());
  ASSERT_EQ(notes.skipped.size(), 2u);
  for (const SkippedNote& skipped : notes.skipped) {
    EXPECT_EQ(skip_reason_name(skipped.reason), "unreadable");
    EXPECT_EQ(skipped.detail, "Too many levels of symbolic links");
  }
}

// A folder the walk found may be a link by the time it is entered: nothing behind the link is
// listed, and the refusal names the folder alone.
TEST(WalkVaultDir, AFolderSwappedForALinkIsNotEntered) {
  TempDir vault;
  TempDir outside;
  outside.write("only-outside.md", "# not the vault's");
  vault.write("kept.md", "# mine");
  std::filesystem::create_symlink(outside.path(), vault / "sub");

  std::vector<VaultFile> files;
  // Calling the walk with the link as the folder to enter reproduces the moment after the swap
  // without needing exact timing. kept.md is not listed either, since the walk starts below it.
  const Result<void> walked = walk_vault_dir(vault.path(), vault / "sub", default_analysis_options(), files);
  ASSERT_FALSE(walked.has_value());
  EXPECT_EQ(walked.error(), internal_error("读取目录失败（" + (vault / "sub").string() + "）：Too many levels of symbolic links"));
  EXPECT_TRUE(files.empty());
}

TEST(WalkVaultDir, APipeNamedLikeANoteIsNoNote) {
  TempDir vault;
  vault.write("note.md", "# mine");
  // Opening a pipe for reading normally waits for a writer. Treating this one as a note could
  // therefore hang the analysis instead of just failing it.
  ASSERT_EQ(::mkfifo((vault / "pipe.md").c_str(), 0600), 0);
  const Result<VaultAnalysis> analysis = analyze_vault_files(default_analysis_options(), vault.path().string());
  ASSERT_TRUE(analysis.has_value()) << analysis.error().message;
  EXPECT_EQ(paths_of(*analysis), std::vector<std::string>{"note.md"});
}

TEST(AnalyzeVaultFiles, ReportsAMissingFolder) {
  TempDir vault;
  const std::string missing = (vault / "nope").string();
  // A root that cannot be opened fails the whole analysis, unlike a single note that cannot be
  // read, which is only listed as skipped.
  const Result<VaultAnalysis> analysis = analyze_vault_files(default_analysis_options(), missing);
  ASSERT_FALSE(analysis.has_value());
  EXPECT_EQ(analysis.error(), internal_error("读取目录失败（" + missing + "）：No such file or directory"));
}

TEST(FormatGeneratedAt, WritesNanosecondsInStepsOfOneHundred) {
  using namespace std::chrono;
  // The cast is needed because nanoseconds do not convert implicitly to a clock with a coarser
  // tick. The last two digits of 123456789 are cut off, not rounded, giving ".123456700".
  const system_clock::time_point time{duration_cast<system_clock::duration>(
      seconds(1769846709) + nanoseconds(123456789))};
  EXPECT_EQ(format_generated_at(time), "2026-01-31T08:05:09.123456700Z");
  // A time before 1970 is written as the epoch itself, so five seconds earlier still gives all
  // zeros.
  EXPECT_EQ(format_generated_at(system_clock::time_point{} - seconds(5)), "1970-01-01T00:00:00.000000000Z");
}

}  // namespace
}  // namespace brenlo::analysis
