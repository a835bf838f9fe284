/*
 * Answers the analysis commands, checking the caller's path with the path guard before any listing
 * or analysis. A single note is answered as a JSON value; a vault is answered as finished text
 * where possible. The cached command also lists the vault first and turns the listing into a
 * fingerprint, which decides whether a stored reply can be used. The cache file is what carries
 * over from one call to the next.
 */
#include "commands/analysis.h"

#include <filesystem>
#include <optional>
#include <string>

#include "analysis/analysis_cache.h"
#include "analysis/path_util.h"
#include "analysis/vault_analysis.h"
#include "analysis/vault_json_text.h"
#include "lib/dispatch.h"
#include "path_guard/file_listing.h"
#include "path_guard/path_guard.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;
using namespace analysis;

// The guard's resolution only serves the checks; later steps use the caller's root text.
Result<void> guard_vault_root(std::string_view root) {
  Result<fs::path> resolved = ensure_path_allowed(root, PathAccess::ListDirectory);
  if (!resolved) return fail(resolved.error());
  std::error_code error;
  // With the error_code overload a failed query gives false instead of throwing, so a folder that
  // cannot be examined is reported as missing too.
  if (!fs::is_directory(*resolved, error)) return fail(invalid_argument("目录不存在：" + resolved->string()));
  return {};
}

Result<Json> analyze_note(const std::string& path) {
  Result<fs::path> resolved = ensure_path_allowed(path, PathAccess::Read, kMarkdownExtensions);
  if (!resolved) return fail(resolved.error());
  std::error_code error;
  if (!fs::is_regular_file(*resolved, error)) return fail(invalid_argument("文件不存在：" + resolved->string()));

  AnalysisOptions options = default_analysis_options();
  const std::string note_path = normalize_slashes(path);
  // The folder passed is the root of the resolved path, so the ban on following links covers the
  // whole way down: for /home/u/a.md it starts at "/". The note is still named by the caller's own
  // path, with its slashes normalised.
  Result<NoteAnalysis> note = analyze_vault_file(options, resolved->root_path(), *resolved, note_path);
  if (!note) return fail(note.error());
  std::vector<NoteAnalysis> notes;
  notes.push_back(std::move(*note));
  // The graph has to be built before the next statement moves the notes away.
  LinkGraph graph = build_link_graph(notes);
  return to_json(assemble_vault_analysis(path_parent(note_path), std::move(notes), std::move(graph), std::move(options)));
}

// A vault's reply is written as text directly. Only when a file or folder name is not valid
// UTF-8 does it come from the Json value, whose reply writes such bytes as U+FFFD.
Result<IpcReply> analyze_vault(const std::string& root) {
  if (Result<void> guarded = guard_vault_root(root); !guarded) return fail(guarded.error());
  Result<VaultAnalysis> analysis = analyze_vault_files(default_analysis_options(), root);
  if (!analysis) return fail(analysis.error());
  // The text is made from a const reference, so the analysis is still whole when the fallback
  // below consumes it.
  if (std::optional<std::string> text = vault_analysis_json_text(*analysis)) return IpcReply{true, std::move(*text)};
  return json_reply(to_json(std::move(*analysis)));
}

Result<IpcReply> analyze_vault_cached(const std::string& root, bool force) {
  if (Result<void> guarded = guard_vault_root(root); !guarded) return fail(guarded.error());
  Result<FileListing> listing = list_files_under(root, std::nullopt, std::nullopt, kMarkdownExtensions);
  if (!listing) return fail(listing.error());
  // The total counts every listed file, also beyond the lister's own limit.
  if (listing->total > kMaxCachedVaultFiles) {
    // This comes before the cache is consulted, so `force` does not lift the limit; a total equal
    // to the limit passes.
    return fail(invalid_argument("资料库 Markdown 文件数 " + std::to_string(listing->total) + " 超过上限 " +
                                 std::to_string(kMaxCachedVaultFiles) + "，不做链接分析"));
  }
  // Taken before the analysis runs. A note changed meanwhile leaves the result stored under the
  // older fingerprint, so a later listing that shows the change misses the cache and computes
  // anew.
  const std::uint64_t fingerprint = listing_fingerprint(*listing);
  const fs::path cache_file = analysis_cache_path(root);
  // `force` skips only the lookup; the new result is still stored below.
  if (!force) {
    if (std::optional<Json> cached = read_cached_analysis(cache_file, root, fingerprint)) return json_reply(*cached);
  }
  Result<VaultAnalysis> analysis = analyze_vault_files(default_analysis_options(), root);
  if (!analysis) return fail(analysis.error());
  if (std::optional<std::string> text = vault_analysis_json_text(*analysis)) {
    // The cache is written first because the next line moves the text into the reply.
    write_cached_analysis(cache_file, root, listing->entries.size(), fingerprint, *text);
    return IpcReply{true, std::move(*text)};
  }
  // The cache keeps such names with their bytes replaced.
  const Json result = to_json(std::move(*analysis));
  write_cached_analysis(cache_file, root, listing->entries.size(), fingerprint, dump_compact(result));
  return json_reply(result);
}

}  // namespace

void bind_analysis_commands() {
  bind_command("analyze_note", [](CommandCall& call) { return analyze_note(call.args.text("path")); });
  bind_reply_command("analyze_vault", [](CommandCall& call) { return analyze_vault(call.args.text("root")); });
  bind_reply_command("analyze_vault_cached", [](CommandCall& call) {
    // A call without the flag counts as not forced.
    return analyze_vault_cached(call.args.text("root"), call.args.opt_flag("force").value_or(false));
  });
}

}  // namespace brenlo
