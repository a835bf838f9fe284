/*
 * Each note lives in a file whose name is computed from its key, so reading, replacing and
 * dropping go straight to one path, while listing and eviction scan the folder. A keep writes
 * header and text in one atomic write and then evicts. The four store operations find the folder
 * first and hold one process-wide mutex for the rest of their work; the helpers that touch files
 * take no lock themselves and rely on that. The bindings at the end turn command arguments into
 * keys and notes, and results into JSON.
 */
#include "commands/unsaved_notes.h"

#include <algorithm>
#include <fstream>
#include <mutex>

#include "commands/app_subfolder.h"
#include "commands/drafts.h"
#include "lib/dispatch.h"
#include "lib/timestamp.h"
#include "platform/atomic_file.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

// Limits how much of a file without a line end is read before it is given up as damaged.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::string_view kSuffix = ".unsaved";

// Keeps, drops and the eviction that follows a keep happen one at a time in the process: only the
// main window keeps notes, but its keeps run on worker threads.
std::mutex& store_mutex() {
  // Not recursive: an operation that holds it must not call another one that locks it.
  static std::mutex mutex;
  return mutex;
}

// Now, later than every keep before it in this process, so that the order of keeps is the order
// of their times even within one millisecond. Called under the store's mutex.
std::uint64_t next_keep_time() {
  // With the clock at 1000 and `last` at 1000 the result is 1001; if the clock then steps back to
  // 990, it is 1002. `last` starts at 0 in each run, so order across runs rests on the clock
  // alone.
  static std::uint64_t last = 0;
  last = std::max(now_unix_millis(), last + 1);
  return last;
}

Result<fs::path> unsaved_folder() { return app_subfolder("unsaved", "创建未保存内容目录失败："); }

// Serves both as the answer to the front end and as the base of the stored header. The summary has
// no base hash, so keep_unsaved_note adds it before writing; without it parse_header would refuse
// the file.
Json header_json(const UnsavedNoteSummary& summary) {
  return Json{{"repository_id", summary.key.repository_id}, {"path", summary.key.path},
              {"kept_at", summary.kept_at}, {"reopen", summary.reopen}, {"size", summary.size}};
}

// The base hash is held beside the summary, so that a listing can take the summary alone.
struct StoredHeader {
  UnsavedNoteSummary summary;
  std::string base_hash;
};

// Malformed JSON, a missing field and a field of the wrong type all throw a Json exception, and
// each ends as nullopt.
std::optional<StoredHeader> parse_header(std::string_view line) {
  try {
    const Json value = Json::parse(line);
    StoredHeader header;
    header.summary.key = {value.at("repository_id").get<std::string>(), value.at("path").get<std::string>()};
    header.summary.kept_at = value.at("kept_at").get<std::uint64_t>();
    header.summary.reopen = value.at("reopen").get<bool>();
    header.summary.size = value.at("size").get<std::uint64_t>();
    header.base_hash = value.at("base_hash").get<std::string>();
    // No keep writes a size past the limit, and read_note_file allocates as many bytes as the
    // header claims.
    if (header.summary.size > kMaxUnsavedNoteBytes) return std::nullopt;
    return header;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// The header of a stored note, read without its text, `in` left at the text's start; nullopt for
// a damaged or missing file.
std::optional<StoredHeader> read_header(const fs::path& file, std::ifstream& in) {
  // Binary mode keeps line ends untranslated, so that the bytes read match the sizes the header
  // and the file system give.
  in.open(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  char c = 0;
  while (line.size() < kMaxHeaderBytes && in.get(c) && c != '\n') line.push_back(c);
  // The loop also stops at the end of the file and at the length limit, and then `c` is not a
  // newline. A header of 65,535 bytes still passes; one of 65,536 fills the limit before its
  // newline is read.
  if (c != '\n') return std::nullopt;
  auto header = parse_header(line);
  // A file longer or shorter than its header says is damaged.
  std::error_code error;
  const auto file_size = fs::file_size(file, error);
  // A header line of 120 bytes with a size of 5 needs a file of exactly 126 bytes, the newline
  // included. `header` is tested first because the sum dereferences it.
  if (!header || error || file_size != line.size() + 1 + header->summary.size) return std::nullopt;
  return header;
}

std::optional<UnsavedNote> read_note_file(const fs::path& file) {
  std::ifstream in;
  auto header = read_header(file, in);
  if (!header) return std::nullopt;
  std::string content(header->summary.size, '\0');
  // A read that comes up short, for instance because the file shrank after its size was checked,
  // counts as no note. An empty text reads zero bytes and succeeds.
  if (!in.read(content.data(), static_cast<std::streamsize>(content.size()))) return std::nullopt;
  return UnsavedNote{header->summary.key, std::move(content), std::move(header->base_hash), header->summary.kept_at,
                     header->summary.reopen};
}

// Every readable note's summary with its file, in no order.
std::vector<std::pair<UnsavedNoteSummary, fs::path>> stored_summaries(const fs::path& folder) {
  std::vector<std::pair<UnsavedNoteSummary, fs::path>> found;
  std::error_code error;
  // An error ends the scan and what was found so far is returned, so a folder that cannot be
  // opened gives an empty list and not a failure.
  for (fs::directory_iterator entries(folder, error), end; !error && entries != end; entries.increment(error)) {
    const fs::path& file = entries->path();
    if (file.extension() != kSuffix) continue;
    std::ifstream in;
    if (auto header = read_header(file, in)) found.emplace_back(std::move(header->summary), file);
  }
  return found;
}

// Drops the oldest notes other than `kept` until the bounds hold.
void evict_past_bounds(const fs::path& folder, const fs::path& kept) {
  // Damaged files are not among these, so they neither count toward the bounds nor get removed
  // here.
  auto stored = stored_summaries(folder);
  std::ranges::sort(stored, [](const auto& a, const auto& b) { return a.first.kept_at > b.first.kept_at; });
  std::size_t count = 0;
  std::uint64_t total = 0;
  // The note just kept takes its share before any other, wherever its time sorts it: after the
  // clock was set back, notes of an earlier run can carry later times.
  for (const auto& [summary, file] : stored) {
    if (file == kept) {
      ++count;
      total += summary.size;
    }
  }
  for (const auto& [summary, file] : stored) {
    if (file == kept) continue;
    // The others claim what is left, newest first. With 16 MiB kept and others of 16, 16, 10, 8
    // and 5 MiB, the first three bring the total to 58; the 8 would make 66 and is removed, while
    // the older 5 still fits at 63.
    if (count + 1 <= kMaxUnsavedNotes && total + summary.size <= kMaxUnsavedTotalBytes) {
      ++count;
      total += summary.size;
      continue;
    }
    // The keep has already succeeded, so a file that cannot be removed is no error; the next keep
    // scans the folder again and retries.
    std::error_code ignored;
    fs::remove(file, ignored);
  }
}

UnsavedNoteKey key_of(const CommandArgs& args) { return {args.text("repositoryId"), args.text("path")}; }

}  // namespace

// The suffix must stay the one stored_summaries looks for, or listing and eviction would pass over
// the file.
fs::path unsaved_note_file(const fs::path& folder, const UnsavedNoteKey& key) {
  return folder / (draft_id(key.repository_id, key.path) + std::string(kSuffix));
}

Json to_json(const UnsavedNoteSummary& summary) { return header_json(summary); }

Json to_json(const UnsavedNote& note) {
  return Json{{"repository_id", note.key.repository_id}, {"path", note.key.path}, {"content", note.content},
              {"base_hash", note.base_hash}, {"kept_at", note.kept_at}, {"reopen", note.reopen}};
}

Result<UnsavedNoteSummary> keep_unsaved_note(UnsavedNote note) {
  // Checked before anything is touched, so a refused text leaves an earlier kept one in place.
  if (note.content.size() > kMaxUnsavedNoteBytes) return fail(invalid_argument("未保存的内容超过 16 MiB，未另存副本"));
  auto folder = unsaved_folder();
  if (!folder) return fail(folder.error());
  std::lock_guard lock(store_mutex());
  // The size is taken from the text itself, since read_header later compares it with the file's
  // length. The caller's `kept_at` is ignored.
  const UnsavedNoteSummary summary{note.key, note.content.size(), next_keep_time(), note.reopen};
  Json header = header_json(summary);
  header["base_hash"] = note.base_hash;
  std::string bytes = dump_compact(header);
  bytes += '\n';
  bytes += note.content;
  const fs::path file = unsaved_note_file(*folder, note.key);
  // A failed write returns before the eviction, so it costs no other note.
  if (const auto error = write_file_atomically(file, bytes)) {
    return fail(internal_error("保存未保存的内容失败：" + error.message()));
  }
  // Must follow the write: the new file is found and counted by scanning the folder.
  evict_past_bounds(*folder, file);
  return summary;
}

Result<std::optional<UnsavedNote>> read_unsaved_note(const UnsavedNoteKey& key) {
  auto folder = unsaved_folder();
  if (!folder) return fail(folder.error());
  std::lock_guard lock(store_mutex());
  auto note = read_note_file(unsaved_note_file(*folder, key));
  // Two notes whose keys share a hash: the file holds the other one.
  if (note && (note->key.repository_id != key.repository_id || note->key.path != key.path)) return std::nullopt;
  return note;
}

Result<std::vector<UnsavedNoteSummary>> list_unsaved_notes() {
  auto folder = unsaved_folder();
  if (!folder) return fail(folder.error());
  std::lock_guard lock(store_mutex());
  // A keep that a killed program left half-way is a temporary file no one will rename.
  sweep_stale_temporary_files(*folder);
  std::vector<UnsavedNoteSummary> notes;
  for (auto& [summary, file] : stored_summaries(*folder)) notes.push_back(std::move(summary));
  // Directory order is unspecified, so the order promised to callers comes from this sort.
  std::ranges::sort(notes, [](const auto& a, const auto& b) { return a.kept_at > b.kept_at; });
  return notes;
}

Result<void> drop_unsaved_note(const UnsavedNoteKey& key) {
  auto folder = unsaved_folder();
  if (!folder) return fail(folder.error());
  std::lock_guard lock(store_mutex());
  const fs::path file = unsaved_note_file(*folder, key);
  // Read first to learn whose text the file holds: a readable note with another key stays, while a
  // damaged file is removed.
  const auto stored = read_note_file(file);
  if (stored && (stored->key.repository_id != key.repository_id || stored->key.path != key.path)) return {};
  std::error_code error;
  // Removing a file that does not exist sets no error, so dropping a note twice succeeds.
  fs::remove(file, error);
  if (error) return fail(internal_error("删除未保存的内容失败：" + error.message()));
  return {};
}

void bind_unsaved_note_commands() {
  bind_command("keep_unsaved_note", [](CommandCall& call) -> Result<Json> {
    // The 0 only fills the `kept_at` slot, which the keep sets itself. A missing `reopen` counts
    // as true.
    UnsavedNote note{key_of(call.args), call.args.text("content"), call.args.text("baseHash"), 0,
                     call.args.opt_flag("reopen").value_or(true)};
    auto kept = keep_unsaved_note(std::move(note));
    if (!kept) return fail(kept.error());
    return to_json(*kept);
  });
  bind_command("read_unsaved_note", [](CommandCall& call) -> Result<Json> {
    auto note = read_unsaved_note(key_of(call.args));
    if (!note) return fail(note.error());
    // The outer Result carries failures; an empty inner optional means nothing is kept and is
    // answered with null.
    return *note ? to_json(**note) : Json(nullptr);
  });
  bind_command("list_unsaved_notes", [](CommandCall&) -> Result<Json> {
    auto notes = list_unsaved_notes();
    if (!notes) return fail(notes.error());
    Json out = Json::array();
    for (const UnsavedNoteSummary& note : *notes) out.push_back(to_json(note));
    return out;
  });
  bind_command("drop_unsaved_note", [](CommandCall& call) -> Result<Json> {
    auto dropped = drop_unsaved_note(key_of(call.args));
    if (!dropped) return fail(dropped.error());
    return Json(nullptr);
  });
}

}  // namespace brenlo
