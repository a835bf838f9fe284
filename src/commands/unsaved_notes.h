// Unsaved notes: the text the user typed into an open note and has not saved yet, kept outside
// the repository in the "unsaved" folder of the application's folder, so that an ended page, a
// closed window or a killed program loses none of it. One file per note, keyed by repository id
// and note path (a later keep of the same note replaces the earlier one), written atomically.
//
// A file is a header line, the compact JSON object {"repository_id", "path", "base_hash",
// "kept_at", "reopen", "size"}, then "\n", then exactly `size` bytes of text. A file that does not
// have that shape is treated as absent (never offered, replaced by the next keep).
//
// The store is bounded: a text over kMaxUnsavedNoteBytes is refused, and keeping a note drops the
// oldest other notes while more than kMaxUnsavedNotes would be kept or their texts together would
// pass kMaxUnsavedTotalBytes. Every function is safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_error.h"
#include "lib/json.h"

namespace brenlo {

inline constexpr std::size_t kMaxUnsavedNoteBytes = 16u << 20;
inline constexpr std::size_t kMaxUnsavedTotalBytes = 64u << 20;
inline constexpr std::size_t kMaxUnsavedNotes = 32;

struct UnsavedNoteKey {
  std::string repository_id;
  std::string path;  // as the front end names the note (absolute local path, or path in a project)
};

struct UnsavedNote {
  UnsavedNoteKey key;
  std::string content;
  std::string base_hash;        // the front end's hash of the text the edits started from
  std::uint64_t kept_at = 0;    // Unix milliseconds of the keep
  bool reopen = true;           // whether a new page may open the note by itself to offer it
};

struct UnsavedNoteSummary {
  UnsavedNoteKey key;
  std::uint64_t size = 0;
  std::uint64_t kept_at = 0;
  bool reopen = true;
};

// Stores `note` (its kept_at is set to now), replacing an earlier text of the same note, then
// drops the oldest other notes past the bounds. Errors: "未保存的内容超过 16 MiB，未另存副本"
// (invalid argument), "获取数据目录失败：…", "创建未保存内容目录失败：…", "保存未保存的内容失败：…"
// (internal). A failed write leaves the earlier text as it was.
Result<UnsavedNoteSummary> keep_unsaved_note(UnsavedNote note);

// The kept text of a note; nullopt when none is kept (or its file is damaged).
Result<std::optional<UnsavedNote>> read_unsaved_note(const UnsavedNoteKey& key);

// Every readable kept note, newest first.
Result<std::vector<UnsavedNoteSummary>> list_unsaved_notes();

// Removes the kept text of a note; nothing kept is no error. Error: "删除未保存的内容失败：…".
Result<void> drop_unsaved_note(const UnsavedNoteKey& key);

// The file that holds a note's text in `folder`.
std::filesystem::path unsaved_note_file(const std::filesystem::path& folder, const UnsavedNoteKey& key);

Json to_json(const UnsavedNoteSummary& summary);
Json to_json(const UnsavedNote& note);

// Binds keep_unsaved_note, read_unsaved_note, list_unsaved_notes and drop_unsaved_note.
void bind_unsaved_note_commands();

}  // namespace brenlo
