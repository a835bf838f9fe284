/*
 * Turns a folder of Markdown notes into one analysis and its JSON form. The folder is walked
 * through open descriptors to collect the note files, which are sorted, read and analysed in
 * parallel, then joined into a link graph. A note that can't be read or analysed becomes a skipped
 * entry, whereas a folder that can't be read fails the whole run. The JSON step computes the
 * summary first and then empties the analysis by moving its parts out.
 */
#include "analysis/vault_analysis.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <expected>
#include <optional>
#include <unordered_set>

#include "analysis/json_record.h"
#include "analysis/parallel.h"
#include "analysis/path_util.h"
#include "lib/text.h"
#include "lib/timestamp.h"
#include "platform/beneath.h"
#include "platform/folder_stream.h"
#include "platform/no_follow_read.h"

namespace brenlo::analysis {
namespace fs = std::filesystem;
namespace {

AppError folder_error(const char* what, const fs::path& folder, const std::error_code& error) {
  return internal_error(std::string(what) + "（" + folder.string() + "）：" + error.message());
}

bool is_note_extension(const std::string& extension) { return extension == ".md" || extension == ".markdown"; }

bool is_hidden_or_excluded(std::string_view name, const AnalysisOptions& options) {
  return name.starts_with('.') || contains_ignore_ascii_case(options.excluded_dirs, name);
}

// A note is skipped when any segment of its relative path is hidden or excluded.
bool has_skipped_segment(const std::string& relative, const AnalysisOptions& options) {
  // A walk may start below the root, and the segments between the root and that folder are tested
  // only here. For "a/.b/c.md" the second segment, ".b", ends the search with true. In the last
  // round `end` is the size of the text, so `start` passes it and the loop stops.
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view segment = std::string_view(relative).substr(start, end - start);
    if (!segment.empty() && is_hidden_or_excluded(segment, options)) return true;
    start = end + 1;
  }
  return false;
}

// Every walked path is built by appending names to the root, so the root is its text prefix.
std::string relative_to_root(const fs::path& root, const fs::path& path) {
  std::string_view below = path.native();
  // With root "/v", the path "/v/a/b.md" loses two bytes and then its leading slash, giving
  // "a/b.md". The min keeps a path shorter than the root from being cut past its end.
  below.remove_prefix(std::min(root.native().size(), below.size()));
  while (below.starts_with('/')) below.remove_prefix(1);
  return normalize_slashes(below);
}

std::string root_text(std::string_view root) {
  fs::path path = root.empty() ? fs::path(".") : fs::path(root);
  std::error_code error;
  const fs::path cwd = fs::current_path(error);
  if (!error) path = cwd / path;  // an absolute root stays as it is
  std::string text = path.string();
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

AppError folder_error(const char* what, const fs::path& folder, int error) {
  return folder_error(what, folder, std::error_code(error, std::generic_category()));
}

// Walks the open folder `stream`, at `path`, by descriptors: a subfolder is opened from its
// parent's handle without following a link, so a folder swapped for a link after it was listed is
// not entered, and no name behind the link is met, listed or reported.
Result<void> walk_open_folder(const fs::path& root, const fs::path& path, const FolderStream& stream,
                              const AnalysisOptions& options, std::vector<VaultFile>& files) {
  const int folder = folder_descriptor(stream);
  for (;;) {
    // A null entry means either the end of the folder or a failed read, and errno alone tells them
    // apart. Without the reset, a value left by earlier calls would turn a normal end into an
    // error.
    errno = 0;
    const dirent* item = next_folder_entry(stream);
    if (item == nullptr) {
      if (errno != 0) return fail(folder_error("读取目录项失败", path, errno));
      return {};
    }
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    switch (folder_entry_kind(folder, *item)) {
      case EntryKind::Folder: {
        if (is_hidden_or_excluded(name, options)) break;
        // Stays open while its contents are walked, so each level of nesting holds one more open
        // folder.
        const FolderStream inner = open_folder(folder, item->d_name, LinkMode::NoFollow);
        if (!inner) {
          // No longer a folder: swapped for a link or a file since it was listed.
          if (errno == ELOOP || errno == ENOTDIR) break;
          return fail(folder_error("读取目录失败", path / name, errno));
        }
        if (auto walked = walk_open_folder(root, path / name, inner, options, files); !walked) return walked;
        break;
      }
      case EntryKind::File:
        if (is_note_extension(dot_extension(name))) {
          std::string relative = relative_to_root(root, path / name);
          if (!has_skipped_segment(relative, options)) files.push_back({path / name, std::move(relative)});
        }
        break;
      case EntryKind::Link: break;     // never followed
      case EntryKind::Special: break;  // no note, whatever its name
      case EntryKind::Unreadable: return fail(folder_error("读取目录项失败", path, errno));
    }
  }
}

// Reads the note `absolute` below `folder` as UTF-8 text; on failure, why not (path left empty).
std::optional<SkippedNote> read_note_text(const fs::path& folder, const fs::path& absolute, std::string& text) {
  const std::error_code error =
      read_file_below(folder, absolute.lexically_relative(folder).native(), text, kMaxNoteBytes);
  // Tested before the general case, which would also be true for an oversized file and would
  // report it as unreadable.
  if (error == std::errc::file_too_large) return SkippedNote{{}, SkipReason::TooLarge, error.message()};
  if (error) return SkippedNote{{}, SkipReason::Unreadable, error.message()};
  // The pattern searches run with PCRE2's own UTF check turned off, so text that isn't valid UTF-8
  // has to stop here.
  if (!is_valid_utf8(text)) return SkippedNote{{}, SkipReason::NotText, "文件内容不是有效的 UTF-8 文本"};
  return std::nullopt;
}

// One note of a vault analysed, or the reason it is left out.
using NoteOutcome = std::expected<NoteAnalysis, SkippedNote>;

// Both a failed read and a failed analysis come back as a value, so one such note doesn't stop the
// others. Whatever error the analysis returns is filed as TooComplex.
NoteOutcome analyse_or_skip(const AnalysisOptions& options, const fs::path& root, const VaultFile& file) {
  std::string text;
  if (std::optional<SkippedNote> skipped = read_note_text(root, file.absolute, text)) {
    skipped->path = file.relative;
    return std::unexpected(std::move(*skipped));
  }
  Result<NoteAnalysis> note = analyze_utf8_file(options, text, file.relative);
  if (!note) {
    return std::unexpected(SkippedNote{file.relative, SkipReason::TooComplex, std::move(note.error().message)});
  }
  return std::move(*note);
}

}  // namespace

Result<void> walk_vault_dir(const fs::path& root, const fs::path& folder, const AnalysisOptions& options,
                            std::vector<VaultFile>& files) {
  // The root is taken by its path; below it no link is followed, on the way to `folder` either.
  FolderStream stream = open_folder(kWorkingFolder, root.c_str(), LinkMode::Follow);
  // `folder` must be the root or lie below it: for root "/v" and folder "/v/a/b", `below` is
  // "a/b". If the root didn't open, this step is skipped and the check after it reports the errno.
  if (stream && folder != root) {
    const std::string below = folder.lexically_relative(root).string();
    auto opened = open_beneath(folder_descriptor(stream), below, O_RDONLY | O_DIRECTORY);
    if (!opened) return fail(folder_error("读取目录失败", folder, opened.error()));
    stream = open_folder(opened->get(), ".", LinkMode::NoFollow);
  }
  if (!stream) return fail(folder_error("读取目录失败", folder, errno));
  // The root goes along so that relative paths are still counted from it when the walk starts
  // lower down.
  return walk_open_folder(root, folder, stream, options, files);
}

Result<NoteAnalysis> analyze_vault_file(const AnalysisOptions& options, const fs::path& folder,
                                        const fs::path& absolute, std::string_view relative_path) {
  std::string text;
  // Here an unreadable note is an error for the caller, unlike in a whole-vault run, which records
  // it as skipped.
  if (std::optional<SkippedNote> unread = read_note_text(folder, absolute, text)) {
    return fail(internal_error("读取文件失败（" + absolute.string() + "）：" + unread->detail));
  }
  return analyze_utf8_file(options, text, relative_path);
}

VaultNotes analyze_vault_notes(const AnalysisOptions& options, const fs::path& root,
                               const std::vector<VaultFile>& files) {
  // One slot per file, made before the parallel work starts: each task writes only its own index,
  // so the slots need no lock and the vector never grows under them. The results follow the order
  // of `files`, whichever task ends first.
  std::vector<NoteOutcome> outcomes(files.size(), std::unexpected(SkippedNote{}));
  for_each_index_in_parallel(files.size(),
                             [&](std::size_t i) { outcomes[i] = analyse_or_skip(options, root, files[i]); });
  VaultNotes notes;
  notes.analysed.reserve(files.size());
  for (NoteOutcome& outcome : outcomes) {
    if (outcome) notes.analysed.push_back(std::move(*outcome));
    else notes.skipped.push_back(std::move(outcome.error()));
  }
  return notes;
}

Result<VaultAnalysis> analyze_vault_files(const AnalysisOptions& options, std::string_view root) {
  const std::string root_path = root_text(root);
  const fs::path root_folder(root_path);
  std::vector<VaultFile> found;
  if (auto walked = walk_vault_dir(root_folder, root_folder, options, found); !walked) return fail(walked.error());
  // Folder entries come in no fixed order, so sorting by path makes the result repeatable.
  std::sort(found.begin(), found.end(), [](const VaultFile& a, const VaultFile& b) { return a.relative < b.relative; });

  VaultNotes notes = analyze_vault_notes(options, root_folder, found);
  std::sort(notes.analysed.begin(), notes.analysed.end(),
            [](const NoteAnalysis& a, const NoteAnalysis& b) { return a.path < b.path; });
  // A note left out still exists: links to it resolve and are not reported broken.
  std::vector<std::string> unread_paths;
  unread_paths.reserve(notes.skipped.size());
  for (const SkippedNote& skipped : notes.skipped) unread_paths.push_back(skipped.path);
  // Must be built before the next line moves the notes away. The skipped paths were copied above
  // because their notes are moved out last.
  LinkGraph graph = build_link_graph(notes.analysed, unread_paths);
  VaultAnalysis analysis = assemble_vault_analysis(root_path, std::move(notes.analysed), std::move(graph), options);
  analysis.skipped = std::move(notes.skipped);  // in walk order, which is path order
  return analysis;
}

VaultAnalysis assemble_vault_analysis(std::string root, std::vector<NoteAnalysis> files, LinkGraph graph,
                                      AnalysisOptions options) {
  // The values follow the member order of VaultAnalysis. The skipped list isn't among them:
  // analyze_vault_files sets it afterwards.
  return VaultAnalysis{std::move(root), format_generated_at(std::chrono::system_clock::now()), std::move(options),
                       std::move(files), std::move(graph)};
}

VaultSummary compute_vault_summary(const VaultAnalysis& analysis) {
  VaultSummary summary;
  summary.files = analysis.files.size();
  for (const NoteAnalysis& note : analysis.files) {
    summary.bytes += note.size;
    summary.lines += note.lines;
    summary.characters += note.characters;
    summary.words += note.words;
    summary.internal_links += note.internal_link_targets.size();
    summary.internal_link_occurrences += note.internal_links.size();
    summary.images += note.images;
    summary.code_blocks += note.code_blocks;
  }
  std::unordered_set<std::string_view> keys;
  // A link counts by the note it resolves to, or by its own target if it has none: "x" and "y"
  // both resolved to "n.md" plus an unresolved "z" give two unique targets. The set holds views,
  // so the graph must not change before the count is taken.
  for (const GraphEdge& edge : analysis.graph.edges) keys.insert(edge.resolved ? *edge.resolved : edge.target);
  summary.unique_targets = keys.size();
  summary.broken_links = analysis.graph.broken_links.size();
  summary.orphans = analysis.graph.orphans.size();
  summary.skipped = analysis.skipped.size();
  return summary;
}

std::string format_generated_at(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(time.time_since_epoch()).count();
  // A time before 1970 becomes zero, since the cast to unsigned would turn it into a huge value.
  const std::uint64_t nanos = since_epoch < 0 ? 0 : static_cast<std::uint64_t>(since_epoch);
  // Integer division cuts the time to steps of 100 ns: 1,234,567 becomes 1,234,500.
  return format_utc_iso_nanos(nanos / 100 * 100);
}

std::string_view skip_reason_name(SkipReason reason) {
  switch (reason) {
    case SkipReason::TooLarge: return "tooLarge";
    case SkipReason::Unreadable: return "unreadable";
    case SkipReason::NotText: return "notText";
    case SkipReason::TooComplex: return "tooComplex";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new reason lacks a name.
  return "unreadable";
}

Json to_json(const VaultSummary& summary) {
  Json json = json_record(13);
  json["files"] = summary.files;
  json["bytes"] = summary.bytes;
  json["lines"] = summary.lines;
  json["characters"] = summary.characters;
  json["words"] = summary.words;
  json["internalLinks"] = summary.internal_links;
  json["internalLinkOccurrences"] = summary.internal_link_occurrences;
  json["uniqueTargets"] = summary.unique_targets;
  json["brokenLinks"] = summary.broken_links;
  json["orphans"] = summary.orphans;
  json["images"] = summary.images;
  json["codeBlocks"] = summary.code_blocks;
  json["skipped"] = summary.skipped;
  return json;
}

Json to_json(SkippedNote skipped) {
  Json json = json_record(3);
  json["path"] = std::move(skipped.path);
  json["reason"] = skip_reason_name(skipped.reason);
  json["detail"] = std::move(skipped.detail);
  return json;
}

Json to_json(VaultAnalysis analysis) {
  // Has to come first: the summary reads the files, graph and skipped notes that the steps below
  // move out.
  const VaultSummary summary = compute_vault_summary(analysis);
  Json json = json_record(7);
  json["root"] = std::move(analysis.root);
  json["generatedAt"] = std::move(analysis.generated_at);
  json["options"] = to_json(analysis.options);
  json["summary"] = to_json(summary);
  Json files = Json::array();
  // The JSON type offers no reserve of its own, so the call goes to the array inside it. This
  // avoids regrowing the array while the note records are added.
  files.get_ref<Json::array_t&>().reserve(analysis.files.size());
  for (NoteAnalysis& note : analysis.files) files.push_back(to_json(std::move(note)));
  json["files"] = std::move(files);
  json["graph"] = to_json(std::move(analysis.graph));
  Json skipped = Json::array();
  for (SkippedNote& note : analysis.skipped) skipped.push_back(to_json(std::move(note)));
  json["skipped"] = std::move(skipped);
  return json;
}

}  // namespace brenlo::analysis
