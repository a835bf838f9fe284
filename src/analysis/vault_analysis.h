// The analysis of a whole vault: every note (".md", ".markdown") below a folder, skipping names
// that begin with "." and the excluded folder names, analysed and linked into one graph, with a
// summary. All or nothing: a folder or note that cannot be read fails the whole analysis.
// The notes are read and analysed on a few short-lived threads; nothing is kept between calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/file_analyzer.h"
#include "analysis/link_graph.h"
#include "lib/app_error.h"
#include "lib/json.h"

namespace brenlo::analysis {

// Notes larger than this are refused as unreadable rather than loaded whole.
inline constexpr std::uintmax_t kMaxNoteBytes = std::uintmax_t(64) << 20;

struct VaultFile {
  std::filesystem::path absolute;
  std::string relative;  // below the root, "/" separators
};

struct VaultAnalysis {
  std::string root;          // the analysed folder as text, "\" turned into "/"
  std::string generated_at;  // 2026-01-31T08:05:09.123456700Z
  AnalysisOptions options;
  std::vector<NoteAnalysis> files;  // ascending byte order of path
  LinkGraph graph;
};

struct VaultSummary {
  std::uint64_t files = 0, bytes = 0, lines = 0, characters = 0, words = 0, internal_links = 0,
                internal_link_occurrences = 0, unique_targets = 0, broken_links = 0, orphans = 0, images = 0,
                code_blocks = 0;
};

// Walks, analyses and links the vault at `root` (empty means "."; relative roots are taken from
// the working directory). Errors: "读取目录失败（folder）：e", "读取目录项失败（folder）：e",
// "读取文件失败（file）：e" (internal), or a note the analysis refuses.
Result<VaultAnalysis> analyze_vault_files(const AnalysisOptions& options, std::string_view root);

// Appends the notes below `folder` (`root` or a folder below it) to `files`, unsorted. The root is
// opened by its path; below it no symbolic link is followed, and a folder swapped for one while
// the walk runs is not entered, so nothing behind a link is listed or named in an error.
Result<void> walk_vault_dir(const std::filesystem::path& root, const std::filesystem::path& folder,
                            const AnalysisOptions& options, std::vector<VaultFile>& files);

// Reads and analyses `files`, found below `root`, on a few threads; the records are in the order
// of `files`. On failure, the error of the first failing file in that order.
Result<std::vector<NoteAnalysis>> analyze_vault_notes(const AnalysisOptions& options, const std::filesystem::path& root,
                                                      const std::vector<VaultFile>& files);

// Reads one note as UTF-8 text and analyses it under `relative_path`. The note `absolute` is
// written as `folder` followed by names, and no link below `folder` is followed on the way: a
// note swapped for a link after it was found or checked is not read.
Result<NoteAnalysis> analyze_vault_file(const AnalysisOptions& options, const std::filesystem::path& folder,
                                        const std::filesystem::path& absolute, std::string_view relative_path);

// The record with generated_at set to now.
VaultAnalysis assemble_vault_analysis(std::string root, std::vector<NoteAnalysis> files, LinkGraph graph,
                                      AnalysisOptions options);

VaultSummary compute_vault_summary(const VaultAnalysis& analysis);

// UTC with nanoseconds in steps of 100; a time before 1970 gives the epoch.
std::string format_generated_at(std::chrono::system_clock::time_point time);

Json to_json(const VaultSummary& summary);
// The reply and cache form: root, generatedAt, options, summary, files, graph. The record is
// consumed: its texts move into the JSON value.
Json to_json(VaultAnalysis analysis);

}  // namespace brenlo::analysis
