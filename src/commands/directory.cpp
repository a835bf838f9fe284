/*
 * Answers the listing commands by choosing extensions and handing the walk to the shared lister.
 * Notes and mind maps differ only in their extension table; the listing by chosen types also
 * prepares the caller's extensions and filters the result. Each command handler reads its
 * arguments, calls its function and turns the listing or the error into the reply.
 */
#include "commands/directory.h"

#include "commands/fs_names.h"
#include "lib/dispatch.h"
#include "lib/text.h"

namespace brenlo {

Result<FileListing> list_markdown_files(std::string_view root,
                                        const std::optional<std::vector<std::string>>& ignore,
                                        std::optional<std::uint64_t> limit) {
  return list_files_under(root, ignore, limit, kMarkdownExtensions);
}

Result<FileListing> list_km_files(std::string_view root, const std::optional<std::vector<std::string>>& ignore,
                                  std::optional<std::uint64_t> limit) {
  return list_files_under(root, ignore, limit, kMindmapExtensions);
}

Result<FileListing> list_files_by_type(std::string_view root, const std::vector<std::string>& extensions) {
  std::vector<std::string> lowered;
  for (const std::string& extension : extensions) lowered.push_back(ascii_lower(extension));
  // These are views into the strings of `lowered`, so that vector must be complete before this
  // line and must stay unchanged until the walk is done.
  const std::vector<std::string_view> wanted(lowered.begin(), lowered.end());
  // No extension asks for every file: the share page's batch upload of a whole folder.
  auto listing = wanted.empty() ? list_every_file_under(root, std::nullopt, std::nullopt)
                                : list_files_under(root, std::nullopt, std::nullopt, wanted);
  if (!listing) return listing;
  // Empty files are nothing to upload; total and truncated stay as the walk counted them.
  std::erase_if(listing->entries, [](const FileEntry& entry) { return entry.size == 0; });
  // With 10 files counted by the walk, 2 of them empty, the reply has 8 entries and a total of 10,
  // so callers cannot take total for the number of entries.
  return listing;
}

void bind_directory_commands() {
  bind_command("list_markdown_files", [](CommandCall& call) -> Result<Json> {
    const auto& args = call.args;
    auto listing = list_markdown_files(args.text("root"), args.opt_texts("ignore"), args.opt_count("limit"));
    if (!listing) return fail(listing.error());
    return to_json(*listing);
  });
  bind_command("list_km_files", [](CommandCall& call) -> Result<Json> {
    const auto& args = call.args;
    auto listing = list_km_files(args.text("root"), args.opt_texts("ignore"), args.opt_count("limit"));
    if (!listing) return fail(listing.error());
    return to_json(*listing);
  });
  // Takes no `ignore` or `limit` from the call; list_files_by_type passes nullopt for both.
  bind_command("list_files_by_type", [](CommandCall& call) -> Result<Json> {
    auto listing = list_files_by_type(call.args.text("root"), call.args.texts("extensions"));
    if (!listing) return fail(listing.error());
    return to_json(*listing);
  });
}

}  // namespace brenlo
