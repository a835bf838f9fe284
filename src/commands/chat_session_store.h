// The chat sessions on disk: one file per session, <config folder>/chat/<sanitised repository
// id>/<session id>.json, outside every repository. The commands work on the active repository's
// folder; a save goes to the folder of the session's own `repo_id`.
//
// Session and repository ids come from the page. A session id is checked before any path is
// built (see is_valid_chat_session_id) and a repository id keeps only [A-Za-z0-9-], so no id can
// name a file outside its repository's folder. Every file is replaced atomically: a reader sees
// the old session or the new one, and a failed save leaves the old file as it was.
//
// There is no lock around the files: a save replaces the whole file and the last writer wins.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/chat_sessions_json.h"
#include "lib/app_error.h"

namespace brenlo {

// The title of a session that has not been named yet.
inline constexpr std::string_view kNewChatTitle = "新对话";

// "chat-<creation time in nanoseconds since the epoch, lower-case hex>-<process-wide counter,
// decimal>". The counter starts at 0 and is taken atomically, so ids made in the same nanosecond
// still differ. Thread-safe.
std::string new_chat_session_id();

// Not empty, no "/", "\" or "..", and no NUL byte (a path would end there, naming another file).
bool is_valid_chat_session_id(std::string_view session_id);

// Each ASCII letter, digit and '-' stays; every other character (of any encoded length) is one '_'.
std::string sanitize_repository_id(std::string_view repository_id);

// The configuration's active repository id, not checked against the list. Error (invalid
// argument): "尚未选择仓库".
Result<std::string> active_repository_id();

// The session folder of a repository, created with its missing parents. Errors (internal):
// "获取配置目录失败：…", "创建配置目录失败：…", "创建会话目录失败：…".
Result<std::filesystem::path> chat_sessions_dir(std::string_view repository_id);

// The file of a session; checks the id first (invalid argument "非法的会话 ID"), then creates the
// folder as chat_sessions_dir does.
Result<std::filesystem::path> chat_session_path(std::string_view repository_id, std::string_view session_id);

// The active repository's session stored under `session_id` (the file's own `id` is not
// compared). Errors: those of the two above; "会话不存在：<session_id>" (invalid argument) when the
// file cannot be read or is not UTF-8; "读取会话失败：<reader's message>" (internal).
Result<ChatSession> load_chat_session(std::string_view session_id);

// Replaces the file named by the session's own `id` in the folder of its `repo_id`. Errors: those
// of chat_session_path; "写入会话失败：…" (internal, also when the text would exceed the size the
// reader takes), the old file then unchanged.
Result<void> save_chat_session(const ChatSession& session);

// Every readable session of the active repository, newest `updated_at` first (byte order, stable,
// so equal times keep the folder's order). Only names ending exactly in ".json" are read; a
// regular file that cannot be read or parsed is left out and kept aside as
// "<name>.json.damaged-<UTC stamp>" (config/damaged_file.h); the others are listed all the same. Errors: those of active_repository_id and
// chat_sessions_dir; "列举会话失败：…" (internal) when the folder cannot be listed.
Result<std::vector<ChatSession>> list_chat_sessions();

// Removes the active repository's file of `session_id`; nothing there (or nothing reachable) is
// success. Errors: those of chat_session_path; "删除会话失败：…" (internal).
Result<void> delete_chat_session(std::string_view session_id);

// The title a session takes from its first question: the first line of the trimmed question,
// trimmed, cut to 24 characters; kNewChatTitle when that leaves nothing.
std::string session_title_from_question(std::string_view question);

}  // namespace brenlo
