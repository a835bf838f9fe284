/*
 * Keeps each chat session as one JSON file in a folder per repository, beside the configuration
 * file. Loading, listing and deleting work on the active repository, while saving follows the
 * repository id inside the session. Paths for a single session are built by chat_session_path,
 * which refuses unfit ids before they reach the file system. Reads go through read_session_file,
 * whose size and UTF-8 limits decide what counts as a session. No session is cached: every load
 * and listing reads the disk.
 */
#include "commands/chat_session_store.h"


#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

#include "config/app_config.h"
#include "config/damaged_file.h"
#include "lib/text.h"
#include "lib/timestamp.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"

namespace brenlo {
namespace {

// A session holds questions and answers only, far below this; a larger file is not read whole.
constexpr std::uintmax_t kMaxSessionFileBytes = std::uintmax_t(64) << 20;
constexpr std::size_t kTitleChars = 24;

bool is_kept_in_folder_name(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
         byte == '-';
}

// Nullopt when the file cannot be read whole as UTF-8 text; else the session or the reader's message.
std::optional<std::expected<ChatSession, std::string>> read_session_file(const std::filesystem::path& path) {
  std::string text;
  if (read_file(path, text, kMaxSessionFileBytes) || !is_valid_utf8(text)) return std::nullopt;
  return parse_chat_session(text);
}

}  // namespace

std::string new_chat_session_id() {
  // Shared by the whole process, so two ids made at the same nanosecond still differ in their last
  // part.
  static std::atomic<std::uint64_t> counter{0};
  const std::uint64_t nanoseconds = now_unix_nanos();
  const std::uint64_t sequence = counter.fetch_add(1);
  char id[64];
  // Time in hex, sequence in decimal: 255 nanoseconds and sequence 3 give "chat-ff-3". The longest
  // result is 42 characters, well within the buffer.
  std::snprintf(id, sizeof id, "chat-%llx-%llu", static_cast<unsigned long long>(nanoseconds),
                static_cast<unsigned long long>(sequence));
  return id;
}

bool is_valid_chat_session_id(std::string_view session_id) {
  // The length 3 is spelled out because the set ends in a NUL byte, which a plain literal would
  // lose. Two dots are refused anywhere, so "a..b" fails as well.
  return !session_id.empty() && session_id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
         session_id.find("..") == std::string_view::npos;
}

// Replaces each character outside letters, digits and '-' by one '_', however many bytes it takes:
// continuation bytes are dropped, so "a/é1" becomes "a__1".
std::string sanitize_repository_id(std::string_view repository_id) {
  std::string folder;
  folder.reserve(repository_id.size());
  for (const char byte : repository_id) {
    if (is_kept_in_folder_name(byte)) folder.push_back(byte);
    else if (!is_utf8_continuation(byte)) folder.push_back('_');
  }
  return folder;
}

Result<std::string> active_repository_id() {
  std::optional<std::string> id = ensure_repository_list().active_repository_id;
  if (!id) return fail(invalid_argument("尚未选择仓库"));
  return std::move(*id);
}

Result<std::filesystem::path> chat_sessions_dir(std::string_view repository_id) {
  const auto config_file = app_config_path();
  if (!config_file) return fail(config_file.error());
  std::filesystem::path folder = config_file->parent_path() / "chat" / sanitize_repository_id(repository_id);
  std::error_code error;
  // Also reached when loading, listing or deleting, so a repository without sessions gets an empty
  // folder and lists as empty instead of failing.
  std::filesystem::create_directories(folder, error);
  if (error) return fail(internal_error("创建会话目录失败：" + error.message()));
  return folder;
}

Result<std::filesystem::path> chat_session_path(std::string_view repository_id, std::string_view session_id) {
  // Checked first, so a refused id does not create the folder either.
  if (!is_valid_chat_session_id(session_id)) return fail(invalid_argument("非法的会话 ID"));
  auto folder = chat_sessions_dir(repository_id);
  if (!folder) return fail(folder.error());
  return *folder / (std::string(session_id) + ".json");
}

Result<ChatSession> load_chat_session(std::string_view session_id) {
  const auto repository_id = active_repository_id();
  if (!repository_id) return fail(repository_id.error());
  const auto path = chat_session_path(*repository_id, session_id);
  if (!path) return fail(path.error());
  auto read = read_session_file(*path);
  // Covers more than a missing file: one that is too large, unreadable or not UTF-8 is reported
  // the same way. Only text the parser refuses gives the internal error below.
  if (!read) return fail(invalid_argument("会话不存在：" + std::string(session_id)));
  if (!*read) return fail(internal_error("读取会话失败：" + read->error()));
  return std::move(**read);
}

Result<void> save_chat_session(const ChatSession& session) {
  // Uses the session's own repository, not the active one, so a turn still saves to the right
  // folder when the user switches repositories while the answer streams.
  const auto path = chat_session_path(session.repo_id, session.id);
  if (!path) return fail(path.error());
  const std::string text = serialize_chat_session(session);
  // A file the reader would refuse must not replace one it can read.
  if (text.size() > kMaxSessionFileBytes) {
    return fail(internal_error("写入会话失败：会话超过 " + std::to_string(kMaxSessionFileBytes) + " 字节上限"));
  }
  if (const std::error_code error = write_file_atomically(*path, text)) {
    return fail(internal_error("写入会话失败：" + error.message()));
  }
  return {};
}

Result<std::vector<ChatSession>> list_chat_sessions() {
  const auto repository_id = active_repository_id();
  if (!repository_id) return fail(repository_id.error());
  const auto folder = chat_sessions_dir(*repository_id);
  if (!folder) return fail(folder.error());

  std::error_code error;
  std::filesystem::directory_iterator entry(*folder, error);
  // A folder that cannot be opened fails the listing, unlike a later stepping error, which only
  // ends the loop.
  if (error) return fail(internal_error("列举会话失败：" + error.message()));
  std::vector<ChatSession> sessions;
  // An entry the listing cannot step past ends the list; what was read so far is kept.
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const std::filesystem::path& path = entry->path();
    if (path.extension() != ".json") continue;
    if (auto read = read_session_file(path); read && *read) {
      sessions.push_back(std::move(**read));
    } else if (file_info(path, LinkMode::NoFollow).value_or(FileInfo{}).kind == FileKind::Regular) {
      // Kept for the user under another name, so that a save under its id cannot replace it.
      (void)keep_damaged_file(path);
    }
  }
  // Newest first, by comparing the timestamps as text, which needs them all in one sortable
  // format. Sessions with equal times stay in the order the folder gave them.
  std::ranges::stable_sort(sessions, [](const ChatSession& a, const ChatSession& b) {
    return a.updated_at > b.updated_at;
  });
  return sessions;
}

Result<void> delete_chat_session(std::string_view session_id) {
  const auto repository_id = active_repository_id();
  if (!repository_id) return fail(repository_id.error());
  const auto path = chat_session_path(*repository_id, session_id);
  if (!path) return fail(path.error());
  // Deleting a session that is already gone succeeds, so the command can be repeated.
  if (!file_info(*path)) return {};
  if (const std::error_code error = remove_file(*path)) {
    return fail(internal_error("删除会话失败：" + error.message()));
  }
  return {};
}

std::string session_title_from_question(std::string_view question) {
  const std::string_view trimmed = trim_unicode(question);
  // The first trim skips leading blank lines, the second clears what the cut leaves at the end:
  // "\n Hi \nmore" gives "Hi". Without a line break, find answers npos and the whole text is
  // taken.
  const std::string_view first_line = trim_unicode(trimmed.substr(0, trimmed.find('\n')));
  const std::string_view title = first_chars(first_line, kTitleChars);
  // Only a blank question leaves nothing, and then the default title stands in.
  return std::string(title.empty() ? kNewChatTitle : title);
}

}  // namespace brenlo
