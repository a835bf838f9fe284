// The analysis of a whole vault: every note (".md", ".markdown") below a folder, skipping names
// that begin with "." and the excluded folder names, analysed and linked into one graph, with a
// summary. A folder that cannot be listed fails the whole analysis; a note that cannot be read
// (too large, unreadable, not UTF-8 text, beyond the patterns' work bound) is left out and listed
// with its reason, so one bad file never costs the graph of the others.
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

// Notes larger than this are left out rather than loaded whole.
inline constexpr std::uintmax_t kMaxNoteBytes = std::uintmax_t(64) << 20;

// Why a note was left out of an analysis.
enum class SkipReason : std::uint8_t {
  TooLarge,    // over kMaxNoteBytes
  Unreadable,  // the system refused the read (permissions, gone, no longer a plain file ...)
  NotText,     // not valid UTF-8
  TooComplex,  // the text patterns would need unbounded work on it
};

struct SkippedNote {
  std::string path;    // below the root, "/" separators, as a note's path
  SkipReason reason = SkipReason::Unreadable;
  std::string detail;  // the system's or the pattern's own words, for the curious
};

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
  std::vector<SkippedNote> skipped;  // ascending byte order of path
};

// The notes of a vault: those analysed and those left out, each in the order of the files given.
struct VaultNotes {
  std::vector<NoteAnalysis> analysed;
  std::vector<SkippedNote> skipped;
};

struct VaultSummary {
  std::uint64_t files = 0, bytes = 0, lines = 0, characters = 0, words = 0, internal_links = 0,
                internal_link_occurrences = 0, unique_targets = 0, broken_links = 0, orphans = 0, images = 0,
                code_blocks = 0, skipped = 0;
};

// Walks, analyses and links the vault at `root` (empty means "."; relative roots are taken from
// the working directory). Errors: "读取目录失败（folder）：e", "读取目录项失败（folder）：e"
// (internal). Notes that cannot be read or analysed are left out and listed in `skipped`.
Result<VaultAnalysis> analyze_vault_files(const AnalysisOptions& options, std::string_view root);

// Appends the notes below `folder` (`root` or a folder below it) to `files`, unsorted. The root is
// opened by its path; below it no symbolic link is followed, and a folder swapped for one while
// the walk runs is not entered, so nothing behind a link is listed or named in an error.
Result<void> walk_vault_dir(const std::filesystem::path& root, const std::filesystem::path& folder,
                            const AnalysisOptions& options, std::vector<VaultFile>& files);

// Reads and analyses `files`, found below `root`, on a few threads; both lists keep the order of
// `files`. Never fails: a note that cannot be read or analysed is listed as skipped.
VaultNotes analyze_vault_notes(const AnalysisOptions& options, const std::filesystem::path& root,
                               const std::vector<VaultFile>& files);

// Reads one note as UTF-8 text and analyses it under `relative_path`. The note `absolute` is
// written as `folder` followed by names, and no link below `folder` is followed on the way: a
// note swapped for a link after it was found or checked is not read. Error: "读取文件失败（file）：e"
// (internal), or the analysis's own refusal.
Result<NoteAnalysis> analyze_vault_file(const AnalysisOptions& options, const std::filesystem::path& folder,
                                        const std::filesystem::path& absolute, std::string_view relative_path);

// The record with generated_at set to now.
VaultAnalysis assemble_vault_analysis(std::string root, std::vector<NoteAnalysis> files, LinkGraph graph,
                                      AnalysisOptions options);

VaultSummary compute_vault_summary(const VaultAnalysis& analysis);

// UTC with nanoseconds in steps of 100; a time before 1970 gives the epoch.
std::string format_generated_at(std::chrono::system_clock::time_point time);

// The reason's name in replies: "tooLarge", "unreadable", "notText" or "tooComplex".
std::string_view skip_reason_name(SkipReason reason);

Json to_json(const VaultSummary& summary);
// The reply and cache form: root, generatedAt, options, summary, files, graph, skipped (added
// last, so readers of the older form find every member where it was). The record is consumed:
// its texts move into the JSON value.
Json to_json(VaultAnalysis analysis);

}  // namespace brenlo::analysis
