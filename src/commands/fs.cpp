/*
 * Turns document commands from the front end into guarded file operations and JSON replies. A
 * bound handler takes its arguments from the CommandCall, runs one operation, and reply() converts
 * the resulting record or passes the AppError on. An operation first gets a GuardedPath for the
 * caller's text, then opens the entry's parent folder or the file beneath the guarded root, and
 * acts through those descriptors and the entry name rather than through the path again. That order
 * matters: a descriptor opened before the guard has passed would not be tied to the checked root.
 * Both kinds of save meet in save_bytes and replace_checked, where the target is checked twice
 * around the write. No state is kept here between calls, so a page that wants changes detected
 * must hand back the version it received.
 */
#include "commands/fs.h"

#include <limits>
#include <vector>

#include "commands/document_version.h"

#include "convert/read_text.h"
#include "lib/dispatch.h"
#include "lib/text.h"
#include "lib/timestamp.h"
#include "platform/atomic_file.h"
#include "platform/beneath.h"
#include "platform/file_system.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

// Builds the message as action, path in full-width brackets, then the system's text, so `action`
// must be a phrase that reads well before the bracket. Refusals the user can correct go through
// invalid_input instead.
AppError internal_failure(std::string_view action, const fs::path& path, const std::error_code& error) {
  return classified_error(ErrorKind::Internal,
                          std::string(action) + "（" + path.string() + "）：" + error.message());
}

// A note is read whole into memory and sent whole to the window; past its bound it is neither
// opened nor saved (`action`: "打开" or "保存").
AppError too_large_document(const fs::path& path, std::string_view action) {
  // Shifting right by 20 divides by 1048576, so the 64 MiB bound is shown as 64.
  return classified_error(ErrorKind::LimitExceeded, "文件超过 " + std::to_string(kMaxDocumentBytes >> 20) +
                                                        " MB 上限，无法" + std::string(action) + "：" + path.string());
}

// Compares with the portable condition, so an error code of the system category matches too.
// Creating and renaming use it to report a taken name as invalid input instead of an internal
// failure.
bool is_taken(const std::error_code& error) { return error == std::errc::file_exists; }

// Copies the trimmed view into a string of its own, since the records built from it outlive the
// caller's argument.
std::string trimmed(std::string_view text) { return std::string(trim_unicode(text)); }

// The caller's path text joined with more names, as replies echo it.
std::string joined_path(std::string_view base, const std::vector<std::string>& names) {
  // An empty base adds no separator: "" with "a" and "b" gives "a/b", while "notes" gives
  // "notes/a/b".
  fs::path out(base);
  for (const std::string& name : names) out /= name;
  return out.string();
}

// The folder part of the caller's path text ("" when it names no folder), trailing "/" ignored.
std::string parent_text(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // For "/a/b/" the loop leaves "/a/b" and the parent is "/a"; for "note" it is empty. The size
  // test in the loop keeps a lone "/" from being stripped to nothing. Without the stripping,
  // parent_path of "a/b/" would be "a/b", the entry itself.
  return fs::path(path).parent_path().string();
}

// The cleaned pieces of a typed name that may hold sub-folders ("a/b/note"): folders, then the
// file name.
Result<std::vector<std::string>> split_relative_name(std::string_view name) {
  std::string_view rest = trim_unicode(name);
  if (rest.empty()) return fail(invalid_input("名称不能为空"));
  // The backslash counts as a separator here and in the split below, although the Linux file
  // system would accept it inside a name. A leading one is therefore refused like a leading "/".
  if (rest.front() == '/' || rest.front() == '\\') {
    return fail(invalid_input("不支持绝对路径，请写相对当前目录的路径"));
  }
  // The whole text is searched, so a colon in a later piece is refused as well, not just one in
  // drive position.
  if (rest.find(':') != std::string_view::npos) {
    return fail(invalid_input("名称不能包含 : （不支持盘符写法）"));
  }
  std::vector<std::string> pieces;
  while (!rest.empty()) {
    // Without a further separator `cut` is npos: substr then takes all that is left, and `rest`
    // becomes empty, which ends the loop.
    const std::size_t cut = rest.find_first_of("/\\");
    const std::string_view piece = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    // Doubled and trailing separators produce empty pieces, which are dropped: "a//b/" yields "a"
    // and "b", so "b" becomes the file name.
    if (piece.empty()) continue;
    // Each piece is validated on its own and the cleaned form is what gets stored. One bad piece
    // rejects the whole name before any folder has been made.
    auto cleaned = validate_entry_name(piece);
    if (!cleaned) return fail(cleaned.error());
    pieces.push_back(std::move(*cleaned));
  }
  if (pieces.empty()) return fail(invalid_input("名称不能为空"));
  return pieces;
}

// Creates the folders of `parent` that are missing. The guard sees the folder first, and the
// folders are made beneath the root it passed by without following any link, so that a link
// inside the repository (or one swapped in meanwhile) cannot make us create folders outside it.
Result<void> ensure_parent_folder(const fs::path& parent) {
  // The guard is asked about the full parent path, although its last folders may not exist yet.
  // Only `relative`, the part below the opened root, is handed on for creation.
  auto guarded = guard_path(parent.string(), PathAccess::Write);
  if (!guarded) return fail(guarded.error());
  const auto root = open_guarded_root(*guarded);
  if (!root) return fail(internal_failure("创建目录失败", parent, root.error()));
  const auto made = make_folders_beneath(root->get(), guarded->relative, 0777);
  if (made) return {};
  // A name on the way that is taken by something other than a folder is the caller's mistake, so
  // it is reported as invalid input; other errors stay internal.
  if (made.error() == std::errc::not_a_directory) return fail(invalid_input("不是有效的目录：" + parent.string()));
  return fail(internal_failure("创建目录失败", parent, made.error()));
}

// The folder holding a guarded entry, opened beneath the root the guard passed it by; a failure
// is `action`'s on the resolved path.
Result<EntryBeneath> open_entry(const GuardedPath& path, std::string_view action) {
  auto entry = open_guarded_parent(path);
  if (!entry) return fail(internal_failure(action, path.resolved, entry.error()));
  return std::move(*entry);
}

// What a save expects to replace: the page's version of the note, when it sent one.
Result<std::optional<DocumentVersion>> expected_version_arg(std::optional<std::string_view> text) {
  // Three outcomes must stay apart: no text gives an empty optional and the save compares nothing,
  // a well-formed text gives a version, and a malformed one is an error. Treating a malformed
  // version as absent would silently switch the comparison off.
  if (!text) return std::nullopt;
  auto version = parse_document_version(*text);
  if (!version) return fail(invalid_input("文件版本格式不正确：" + std::string(*text)));
  return version;
}

// The refusal of a save by what stands at its target now; nothing when the save may go on.
std::optional<AppError> save_refusal(const EntryBeneath& entry, const fs::path& resolved,
                                     const std::optional<DocumentVersion>& expected) {
  // A check that fails by itself also refuses the save, so a target that could not be examined is
  // not replaced.
  const auto target = check_save_target(entry.folder.get(), entry.name.c_str(), expected);
  if (!target) return internal_failure("写入文件失败", resolved, target.error());
  switch (*target) {
    case SaveTarget::Replaceable:
      return std::nullopt;
    case SaveTarget::ReadOnly:
      return invalid_input("文件为只读，无法保存：" + resolved.string());
    case SaveTarget::Changed:
      return invalid_input(std::string(kDocumentChangedMessage) + resolved.string());
  }
  return std::nullopt;
}

// Writes `bytes` over the guarded path once save_refusal has nothing against it, both before
// anything is written and right before the rename.
Result<void> replace_checked(const GuardedPath& guarded, std::string_view bytes,
                             const std::optional<DocumentVersion>& expected) {
  // The folder is opened once and the same descriptor serves both checks and the write, so they
  // all concern the same folder even if its path is renamed or swapped in between.
  auto entry = open_entry(guarded, "写入文件失败");
  if (!entry) return fail(entry.error());
  // The early check spares writing a whole temporary file for a save that is already known to be
  // refused.
  if (auto refusal = save_refusal(*entry, guarded.resolved, expected)) return fail(std::move(*refusal));
  std::optional<AppError> late_refusal;
  // The callback can only answer yes or no, so it leaves the reason in `late_refusal` for the code
  // after the write. It captures by reference and must not be kept beyond this call.
  const auto may_replace = [&] {
    late_refusal = save_refusal(*entry, guarded.resolved, expected);
    return !late_refusal;
  };
  const auto error = write_file_atomically_at(entry->folder.get(), entry->name.c_str(), bytes, may_replace);
  // Tested before `error`, because a refusal by the callback has its own exact message, which a
  // general write failure would hide.
  if (late_refusal) return fail(std::move(*late_refusal));
  if (error) return fail(internal_failure("写入文件失败", guarded.resolved, error));
  return {};
}

// What differs between saving a note and saving binary data. `expected_version` is a view into the
// caller's text, so a request must not outlive the call it was made for. The default bound of 0
// would admit only empty content, so callers have to set it.
struct SaveRequest {
  ExtensionList allowed;
  std::uint64_t max_bytes = 0;
  std::optional<std::string_view> expected_version;
};

// The common path of both saves. Permission, name, size and version format are settled in that
// order before replace_checked opens the target, so a rejected request leaves the disk untouched.
Result<SavedDocument> save_bytes(std::string_view path, std::string_view bytes, const SaveRequest& request) {
  auto guarded = guard_path(path, PathAccess::Write, request.allowed);
  if (!guarded) return fail(guarded.error());
  auto name = file_name_of(guarded->resolved);
  if (!name) return fail(name.error());
  // Content of exactly `max_bytes` is accepted; one byte more is refused.
  if (bytes.size() > request.max_bytes) return fail(too_large_document(guarded->resolved, "保存"));
  auto expected = expected_version_arg(request.expected_version);
  if (!expected) return fail(expected.error());
  if (auto written = replace_checked(*guarded, bytes, *expected); !written) return fail(written.error());
  // The version is computed from the bytes in memory, not by reading the file back. The page can
  // send it as the expected version of its next save, and a change made by another program right
  // after this one will still be noticed then.
  return SavedDocument{trimmed(path), *name, bytes.size(), now_utc_timestamp(), document_version_of(bytes)};
}

// Whether a save may replace the opened note: its own permission and its folder's.
bool save_may_replace(const GuardedPath& guarded, int file) {
  // Asks both descriptors and answers false when the folder cannot be opened. The answer only
  // informs the window: a later save runs its own checks, since permissions may have changed by
  // then.
  const auto entry = open_guarded_parent(guarded);
  return entry && descriptor_allows_writing(file) && descriptor_allows_writing(entry->folder.get());
}

// guard_document_path, answering where the path passed.
Result<GuardedPath> guard_document(std::string_view path, PathAccess kind) {
  // Adds the regular-file test to the guard while keeping the whole GuardedPath, which the callers
  // need to open the file beneath its root.
  auto guarded = guard_path(path, kind, kDocumentExtensions);
  if (!guarded) return guarded;
  std::error_code error;
  // The error code is taken only to choose the overload that does not throw. A failed lookup
  // answers false and is therefore reported as a missing file.
  if (!fs::is_regular_file(guarded->resolved, error)) {
    return fail(invalid_input("文件不存在：" + guarded->resolved.string()));
  }
  return guarded;
}

// A command's reply: the record as JSON, or its error.
template <typename Record>
Result<Json> reply(const Result<Record>& result) {
  // The to_json overload is picked by the record type, so a new record needs its own overload
  // declared before it can be used here.
  if (!result) return fail(result.error());
  return to_json(*result);
}

}  // namespace

Json to_json(const DocumentContent& document) {
  Json out = Json::object();
  out["path"] = document.path;
  out["name"] = document.name;
  out["content"] = document.content;
  out["size"] = document.size;
  out["modified_at"] = document.modified_at ? Json(*document.modified_at) : Json(nullptr);
  out["version"] = document.version;
  out["writable"] = document.writable;
  return out;
}

Json to_json(const SavedDocument& saved) {
  Json out = Json::object();
  out["path"] = saved.path;
  out["name"] = saved.name;
  out["size"] = saved.size;
  out["saved_at"] = saved.saved_at;
  out["version"] = saved.version;
  return out;
}

Json to_json(const CreatedDirectory& created) {
  Json out = Json::object();
  out["path"] = created.path;
  out["name"] = created.name;
  return out;
}

Json to_json(const RenamedPath& renamed) {
  Json out = Json::object();
  out["path"] = renamed.path;
  out["name"] = renamed.name;
  out["is_dir"] = renamed.is_dir;
  return out;
}

// Hands out only the resolved path. The root it was checked against is dropped, so code in this
// file that goes on to open the file uses guard_document.
Result<fs::path> guard_document_path(std::string_view path, PathAccess kind) {
  auto guarded = guard_document(path, kind);
  if (!guarded) return fail(guarded.error());
  return std::move(guarded->resolved);
}

Result<fs::path> require_existing_directory(std::string_view dir) {
  // Write access is demanded even though the folder is only looked at here, because the callers go
  // on to create something in it.
  auto resolved = ensure_path_allowed(dir, PathAccess::Write);
  if (!resolved) return resolved;
  std::error_code error;
  if (!fs::is_directory(*resolved, error)) {
    return fail(invalid_input("目录不存在：" + resolved->string()));
  }
  return resolved;
}

Result<std::string> file_name_of(const fs::path& path) {
  // A path ending in "/" has an empty final name and is refused, as are "/" itself, "." and "..".
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") {
    return fail(invalid_input("无法从路径中解析文件名：" + path.string()));
  }
  return utf8_lossy(name.native());
}

std::optional<std::string> file_modified_at(const std::expected<FileInfo, std::error_code>& info) {
  // The sign is tested before the cast: -1 second would become 18446744073709551615 as an unsigned
  // value and give a nonsensical date.
  if (!info || info->modified.seconds < 0) return std::nullopt;
  return format_utc_timestamp(static_cast<std::uint64_t>(info->modified.seconds));
}

// Name, content, time and version are gathered around one open descriptor, so they describe the
// same file even if the name is given to another one during the read.
Result<DocumentContent> read_document(std::string_view path) {
  auto guarded = guard_document(path, PathAccess::Read);
  if (!guarded) return fail(guarded.error());
  const fs::path& resolved = guarded->resolved;
  auto name = file_name_of(resolved);
  if (!name) return fail(name.error());
  // Read beneath the root without following any link, so that what the guard passed is what is
  // read.
  const auto file = open_guarded_file(*guarded);
  if (!file) return fail(internal_failure("读取文件失败", resolved, file.error()));
  std::string content;
  std::error_code error = read_open_file(file->get(), content, kMaxDocumentBytes);
  if (error == std::errc::file_too_large) return fail(too_large_document(resolved, "打开"));
  // Invalid UTF-8 is refused rather than replaced with substitute characters: saving the
  // substituted text later would destroy the original bytes. It borrows a system error code so
  // that the failure takes the same way out as a read error.
  if (!error && !is_valid_utf8(content)) error = std::make_error_code(std::errc::illegal_byte_sequence);
  if (error) return fail(internal_failure("读取文件失败", resolved, error));
  // Size and version must be taken before the content is moved. The members in the braces below
  // are evaluated from left to right, so computing them there would see the string after the move.
  const std::uint64_t size = content.size();
  std::string version = document_version_of(content);
  return DocumentContent{trimmed(path),
                         *name,
                         std::move(content),
                         size,
                         file_modified_at(open_file_info(file->get())),
                         std::move(version),
                         save_may_replace(*guarded, file->get())};
}

Result<SavedDocument> write_document(std::string_view path, std::string_view content,
                                     std::optional<std::string_view> expected_version) {
  return save_bytes(path, content, {kDocumentExtensions, kMaxDocumentBytes, expected_version});
}

Result<SavedDocument> write_binary_file(std::string_view path, std::span<const std::uint8_t> bytes) {
  // Views the bytes as characters without copying them; the view is valid as long as the caller's
  // span.
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The largest 64-bit value as bound means the size test never refuses, and without an expected
  // version nothing is compared. A read-only target is still refused.
  return save_bytes(path, raw, {kBinaryExtensions, std::numeric_limits<std::uint64_t>::max(), std::nullopt});
}

// Works from the outside in: the existing folder, the cleaned name, the missing sub-folders, then
// the file. The name and its extension are settled before any folder is created, so a bad name
// leaves nothing behind.
Result<DocumentContent> create_document(std::string_view dir, std::string_view name, DocumentKind kind,
                                        std::string_view content) {
  auto folder = require_existing_directory(dir);
  if (!folder) return fail(folder.error());
  auto pieces = split_relative_name(name);
  if (!pieces) return fail(pieces.error());
  // Only the last piece gets an extension; for "a/b/note" the folders "a" and "b" keep their
  // names. The completed name is put back into `pieces` because the reply path is joined from
  // them.
  auto file_name = ensure_document_extension(pieces->back(), kind);
  if (!file_name) return fail(file_name.error());
  pieces->back() = *file_name;

  fs::path parent = *folder;
  // Joins every piece but the last: with three pieces, i takes 0 and 1. Writing the test as i + 1
  // < size avoids subtracting from an unsigned size.
  for (std::size_t i = 0; i + 1 < pieces->size(); ++i) parent /= (*pieces)[i];
  // With a single piece the parent is the folder already found to exist, so there is nothing to
  // make.
  if (pieces->size() > 1) {
    if (auto made = ensure_parent_folder(parent); !made) return fail(made.error());
  }

  // The finished path is guarded again, now with the extensions of the requested kind, because the
  // first guard saw only `dir` and not the sub-folders or the file name.
  auto target = guard_path((parent / *file_name).string(), PathAccess::Write, kind_extensions(kind));
  if (!target) return fail(target.error());
  auto entry = open_entry(*target, "创建文件失败");
  if (!entry) return fail(entry.error());
  const int into = entry->folder.get();
  // The exclusive creation is itself the test for an existing file. Looking first and creating
  // afterwards would leave a gap in which another program could take the name.
  if (const auto error = create_file_exclusively_at(into, entry->name.c_str(), content)) {
    if (is_taken(error)) return fail(invalid_input("已存在同名文件：" + target->resolved.string()));
    return fail(internal_failure("创建文件失败", target->resolved, error));
  }
  // Size and version come from the given content and only the time is looked up. If that lookup
  // fails the time is left out, and the creation still counts as successful.
  return DocumentContent{joined_path(trim_unicode(dir), *pieces),
                         *file_name,
                         std::string(content),
                         content.size(),
                         file_modified_at(file_info_at(into, entry->name.c_str(), LinkMode::NoFollow)),
                         document_version_of(content),
                         true};
}

// Unlike create_document, the name goes to validate_entry_name whole, without being split at
// separators, so one call makes at most one folder.
Result<CreatedDirectory> create_directory(std::string_view dir, std::string_view name) {
  auto folder = require_existing_directory(dir);
  if (!folder) return fail(folder.error());
  auto cleaned = validate_entry_name(name);
  if (!cleaned) return fail(cleaned.error());
  auto target = guard_path((*folder / *cleaned).string(), PathAccess::Write);
  if (!target) return fail(target.error());
  auto entry = open_entry(*target, "创建目录失败");
  if (!entry) return fail(entry.error());
  if (const std::error_code error = create_folder_at(entry->folder.get(), entry->name.c_str(), 0777)) {
    if (is_taken(error)) return fail(invalid_input("已存在同名文件或目录：" + target->resolved.string()));
    return fail(internal_failure("创建目录失败", target->resolved, error));
  }
  return CreatedDirectory{joined_path(trim_unicode(dir), {*cleaned}), *cleaned};
}

Result<RenamedPath> rename_path(std::string_view path, std::string_view new_name, DocumentKind kind) {
  std::error_code error;
  // Needed before the guard, because a folder must not be held to the document extensions. A path
  // that cannot be looked up counts as a file here. This is only a first look; the type that
  // decides the new name comes from the opened entry below.
  const bool names_folder = fs::is_directory(fs::path(trimmed(path)), error);
  auto source = guard_path(path, PathAccess::Rename,
                           names_folder ? ExtensionList{} : ExtensionList(kDocumentExtensions));
  if (!source) return fail(source.error());
  // The source as it stands in its folder, opened beneath the root: what is renamed below is that
  // entry, wherever a link swapped in meanwhile would lead.
  auto from = open_guarded_parent(*source);
  // A failed opening and a failed lookup are both reported as a missing path, without the system's
  // reason.
  if (!from) return fail(invalid_input("路径不存在：" + source->resolved.string()));
  const auto status = file_info_at(from->folder.get(), from->name.c_str(), LinkMode::NoFollow);
  if (!status) return fail(invalid_input("路径不存在：" + source->resolved.string()));

  // Decides the naming rule: a folder takes the cleaned name as it is, while a file also gets an
  // extension that fits `kind`.
  const bool is_dir = status->kind == FileKind::Folder;
  auto cleaned = is_dir ? validate_entry_name(new_name) : ensure_document_extension(new_name, kind);
  if (!cleaned) return fail(cleaned.error());
  // The new path is built on the resolved parent of the source, so the entry stays in its folder
  // even when the caller's text reached it through a link. It is guarded for itself, since
  // permission to rename the source says nothing about the new name.
  auto target = guard_path((source->resolved.parent_path() / *cleaned).string(), PathAccess::Write,
                           is_dir ? ExtensionList{} : kind_extensions(kind));
  if (!target) return fail(target.error());

  // Renaming an entry to its own name changes nothing; any other existing target is refused by
  // the rename itself, so nothing can slip in between a test and the rename.
  if (target->resolved != source->resolved) {
    auto to = open_entry(*target, "重命名失败");
    if (!to) return fail(to.error());
    // Both ends are given as folder descriptor and name, so neither path is resolved again at the
    // moment of the rename.
    const auto failure =
        rename_no_replace_at(from->folder.get(), from->name.c_str(), to->folder.get(), to->name.c_str());
    if (failure) {
      if (is_taken(failure)) return fail(invalid_input("已存在同名文件：" + target->resolved.string()));
      return fail(internal_failure("重命名失败", source->resolved, failure));
    }
  }
  // The reply is built on the caller's text, not on the resolved path: "notes/old" renamed to
  // "new" answers "notes/new", and a bare "old" answers just "new". For a file, the name is the
  // one with its extension.
  const std::string parent = parent_text(trim_unicode(path));
  return RenamedPath{parent.empty() ? *cleaned : joined_path(parent, {*cleaned}), *cleaned, is_dir};
}

Result<std::string> delete_document(std::string_view path) {
  auto guarded = guard_document(path, PathAccess::Delete);
  if (!guarded) return fail(guarded.error());
  auto entry = open_entry(*guarded, "删除文件失败");
  if (!entry) return fail(entry.error());
  // Only the regular file the guard passed is deleted: anything swapped in for it meanwhile stays.
  const auto info = file_info_at(entry->folder.get(), entry->name.c_str(), LinkMode::NoFollow);
  if (!info || info->kind != FileKind::Regular) {
    return fail(invalid_input("文件不存在：" + guarded->resolved.string()));
  }
  // Removes the name from the opened folder. The lookup above and this call use the same
  // descriptor, so both refer to the same folder.
  if (const std::error_code error = remove_file_at(entry->folder.get(), entry->name.c_str())) {
    return fail(internal_failure("删除文件失败", guarded->resolved, error));
  }
  return trimmed(path);
}

// Registers the handlers under the names the front end calls. Argument keys such as
// "expectedVersion" and "newName" are part of that contract and must change on both sides
// together.
void bind_fs_commands() {
  bind_command("read_document", [](CommandCall& call) -> Result<Json> {
    return reply(read_document(call.args.text("path")));
  });
  // Without "expectedVersion" the save goes ahead with no comparison, so a page that wants
  // protection against lost changes has to send it.
  bind_command("write_document", [](CommandCall& call) -> Result<Json> {
    const auto& args = call.args;
    return reply(write_document(args.text("path"), args.text("content"), args.opt_text("expectedVersion")));
  });
  bind_command("create_document", [](CommandCall& call) -> Result<Json> {
    const auto& args = call.args;
    // Missing content creates an empty document rather than failing.
    return reply(create_document(args.text("dir"), args.text("name"), document_kind_arg(args.opt_text("kind")),
                                 args.opt_text("content").value_or("")));
  });
  bind_command("create_directory", [](CommandCall& call) -> Result<Json> {
    return reply(create_directory(call.args.text("dir"), call.args.text("name")));
  });
  bind_command("rename_path", [](CommandCall& call) -> Result<Json> {
    const auto& args = call.args;
    return reply(rename_path(args.text("path"), args.text("newName"), document_kind_arg(args.opt_text("kind"))));
  });
  // Builds its object by hand because delete_document answers a plain string, for which there is
  // no record type to pass through reply().
  bind_command("delete_document", [](CommandCall& call) -> Result<Json> {
    auto deleted = delete_document(call.args.text("path"));
    if (!deleted) return fail(deleted.error());
    Json out = Json::object();
    out["path"] = *deleted;
    return out;
  });
  bind_command("write_binary_file", [](CommandCall& call) -> Result<Json> {
    return reply(write_binary_file(call.args.text("path"), call.args.bytes("bytes")));
  });
}

}  // namespace brenlo
