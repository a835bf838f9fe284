/*
 * Holds the fixed table of commands the front end can call, with the run mode, subsystem number
 * and arguments of each, and looks commands up by name. The table is built and checked during
 * compilation, so a miscounted or badly sized entry stops the build. A lookup yields an index into
 * the same table that command_table exposes, and read_command_args takes its argument keys and
 * kinds from the entry.
 */
#include "lib/command_table.h"

#include <cstring>
#include <initializer_list>

namespace brenlo {
namespace {

using enum ArgKind;

// Builds one row, copying the arguments in order and counting them. A command without arguments
// keeps the count it starts with. Because the table is a constant expression, a row with more
// arguments than the storage holds is a compile error rather than a write past the end.
constexpr CommandSpec command(std::string_view name, RunMode mode, std::uint8_t subsystem,
                              std::initializer_list<ArgSpec> args = {}) {
  CommandSpec spec{name, mode, subsystem};
  for (const ArgSpec& arg : args) spec.arg_storage[spec.arg_count++] = arg;
  return spec;
}

constexpr RunMode kSync = RunMode::Sync;
constexpr RunMode kAsync = RunMode::Async;

// Row order defines the indexes find_command returns. Within a row, argument order decides which
// bad or missing argument is reported first. Keys must match the payload exactly, and their style
// varies by command: chat_send reads "session_id", while remote and document commands use forms
// such as "docId" and "newName". State and App arguments carry an empty key because they are not
// read from the payload. The subsystem number belongs to the row, not to the heading above it: the
// unsaved-note commands carry 3 although they stand among rows with 5.
constexpr std::array<CommandSpec, kCommandCount> kCommands = {
    // Application core
    command("ping", kSync, 1),
    command("app_info", kSync, 1),
    command("get_app_locale", kSync, 1),
    command("set_app_locale", kSync, 1, {{"locale", Text}}),
    command("get_data_source_config", kSync, 1),
    command("set_data_source_config", kSync, 1, {{"config", Record}}),
    command("take_config_notice", kSync, 1),
    command("list_repositories", kSync, 1),
    command("create_repository", kSync, 1, {{"input", Record}}),
    command("update_repository", kSync, 1, {{"id", Text}, {"input", Record}}),
    command("delete_repository", kSync, 1, {{"id", Text}}),
    command("set_active_repository", kSync, 1, {{"id", Text}}),
    // Desktop shell
    command("check_update", kAsync, 2, {{"edition", Text}}),
    command("close_splash", kSync, 2),
    command("splash_ready", kSync, 2),
    // Documents and files
    command("read_document", kSync, 3, {{"path", Text}}),
    command("write_document", kSync, 3, {{"path", Text}, {"content", Text}, {"expectedVersion", OptText}}),
    command("create_document", kSync, 3,
            {{"dir", Text}, {"name", Text}, {"kind", OptText}, {"content", OptText}}),
    command("create_directory", kSync, 3, {{"dir", Text}, {"name", Text}}),
    command("rename_path", kSync, 3, {{"path", Text}, {"newName", Text}, {"kind", OptText}}),
    command("delete_document", kSync, 3, {{"path", Text}}),
    command("write_binary_file", kSync, 3, {{"path", Text}, {"bytes", Bytes}}),
    command("list_markdown_files", kSync, 3,
            {{"root", Text}, {"ignore", OptTexts}, {"limit", OptCount}}),
    command("list_km_files", kSync, 3, {{"root", Text}, {"ignore", OptTexts}, {"limit", OptCount}}),
    command("list_files_by_type", kSync, 3, {{"root", Text}, {"extensions", Texts}}),
    command("parse_document", kAsync, 3, {{"path", Text}, {"locale", OptText}}),
    command("reparse_document", kAsync, 3, {{"path", Text}, {"locale", OptText}}),
    command("document_cache_info", kAsync, 3, {{"path", Text}}),
    command("pick_directory", kAsync, 3),
    command("pick_document_file", kAsync, 3),
    command("pick_save_path", kAsync, 3, {{"defaultName", Text}, {"extensions", Texts}}),
    command("pick_upload_file", kAsync, 3),
    command("pick_upload_directory", kAsync, 3),
    command("pick_shared_download_path", kAsync, 3, {{"defaultName", Text}}),
    // Vault analysis
    command("analyze_note", kSync, 4, {{"path", Text}}),
    command("analyze_vault", kSync, 4, {{"root", Text}}),
    command("analyze_vault_cached", kSync, 4, {{"root", Text}, {"force", OptFlag}}),
    // Remote service
    command("check_remote_connection", kAsync, 5),
    command("remote_list_files", kAsync, 5,
            {{"root", OptText}, {"recursive", OptFlag}, {"limit", OptCount}}),
    command("remote_list_km_files", kAsync, 5,
            {{"root", OptText}, {"recursive", OptFlag}, {"limit", OptCount}}),
    command("remote_knowledge_graph", kAsync, 5, {{"refresh", OptFlag}}),
    command("remote_read_file", kAsync, 5, {{"path", Text}}),
    command("remote_write_file", kAsync, 5, {{"path", Text}, {"content", Text}}),
    command("shared_list_files", kAsync, 5, {{"query", Record}}),
    command("shared_list_tags", kAsync, 5),
    command("upload_shared_document", kAsync, 5,
            {{"filePath", Text}, {"docName", Text}, {"category", Text}, {"docTags", Text},
             {"description", Text}}),
    command("save_shared_document", kAsync, 5, {{"docId", Integer}, {"path", Text}}),
    command("shared_document_bytes", kAsync, 5, {{"docId", Integer}}),
    command("shared_annot_load", kAsync, 5, {{"furl", Text}, {"filename", Text}}),
    command("shared_annot_save", kAsync, 5,
            {{"furl", Text}, {"filename", Text}, {"annotations", Text}}),
    command("export_annotations_to_file", kAsync, 5, {{"fileName", Text}, {"content", Text}}),
    command("flush_pdf_annotations", kSync, 5, {{"label", Text}}),
    command("save_offline_draft", kSync, 5, {{"", App}, {"path", Text}, {"content", Text}}),
    command("list_offline_drafts", kSync, 5, {{"", App}, {"projectId", OptText}}),
    command("discard_offline_draft", kSync, 5, {{"id", Text}}),
    command("sync_offline_draft", kAsync, 5, {{"id", Text}}),
    command("keep_unsaved_note", kAsync, 3,
            {{"repositoryId", Text}, {"path", Text}, {"content", Text}, {"baseHash", Text}, {"reopen", OptFlag}}),
    command("read_unsaved_note", kAsync, 3, {{"repositoryId", Text}, {"path", Text}}),
    command("list_unsaved_notes", kSync, 3),
    command("drop_unsaved_note", kSync, 3, {{"repositoryId", Text}, {"path", Text}}),
    // Search
    command("run_search", kAsync, 6, {{"query", Record}}),
    // AI
    command("chat_send", kAsync, 7,
            {{"", State}, {"session_id", Text}, {"text", Text}, {"channel", Channel}}),
    command("chat_cancel", kSync, 7, {{"", State}, {"session_id", Text}}),
    command("chat_new_session", kSync, 7, {{"title", OptText}}),
    command("chat_list_sessions", kSync, 7),
    command("chat_get_session", kSync, 7, {{"session_id", Text}}),
    command("chat_delete_session", kSync, 7, {{"session_id", Text}}),
    command("ingest_start", kAsync, 7, {{"", State}, {"channel", Channel}}),
    command("ingest_cancel", kSync, 7, {{"", State}, {"job_id", Text}}),
    command("ingest_status", kSync, 7, {{"", State}, {"job_id", Text}}),
    command("ingest_list_jobs", kSync, 7, {{"", State}}),
    command("knowledge_wiki_status", kSync, 7),
    command("knowledge_read_page", kSync, 7, {{"relative_path", Text}}),
    command("llm_get_config", kSync, 7),
    command("llm_set_config", kSync, 7, {{"input", Record}}),
    command("llm_test_connection", kAsync, 7),
    command("llm_get_usage", kSync, 7),
};

// Both bounds are met by real rows: "ping" has 4 bytes and "export_annotations_to_file" has 26. A
// shorter or longer new name needs the bound changed here, together with the text of the assertion
// below.
constexpr std::size_t kShortestName = 4;
constexpr std::size_t kLongestName = 26;

// Evaluated only by the static_assert. It checks name lengths, which the early exit in
// find_command depends on, and counts the synchronous rows. It does not compare names with each
// other, so a new row needs a name not yet in use.
constexpr bool table_is_consistent() {
  std::size_t sync = 0;
  for (const CommandSpec& spec : kCommands) {
    if (spec.name.size() < kShortestName || spec.name.size() > kLongestName) return false;
    if (spec.mode == RunMode::Sync) ++sync;
  }
  // Adding or removing a synchronous command, or switching one between modes, means changing this
  // number and the assertion text. An added asynchronous command leaves it alone but still changes
  // the table size, kCommandCount.
  return sync == 46;
}
static_assert(table_is_consistent(), "command names must be 4..26 bytes; 46 commands are sync");

}  // namespace

// The span refers to static storage, so it and the rows stay valid for the whole run. Its extent
// is part of the type, so callers know the size at compile time.
std::span<const CommandSpec, kCommandCount> command_table() { return kCommands; }

std::optional<std::size_t> find_command(std::string_view name) {
  // No row lies outside these bounds, so an empty or overlong name is rejected without scanning
  // the table.
  if (name.size() < kShortestName || name.size() > kLongestName) return std::nullopt;
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    const std::string_view candidate = kCommands[i].name;
    // Sizes are compared first, so memcmp reads only bytes that both names have and a mere prefix
    // does not match: "chat_get" does not find "chat_get_session". The comparison is bytewise and
    // case-sensitive, so "Ping" is unknown.
    if (candidate.size() == name.size() &&
        std::memcmp(candidate.data(), name.data(), name.size()) == 0) {
      return i;
    }
  }
  // An unknown name is an ordinary result here, not an error; the caller must test for it before
  // indexing the table.
  return std::nullopt;
}

}  // namespace brenlo
