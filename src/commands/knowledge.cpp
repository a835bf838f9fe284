#include "commands/knowledge.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "ai_state/ai_state.h"
#include "ai_state/app_context.h"
#include "knowledge/ingest/ingest_job.h"
#include "knowledge/ingest/registry.h"
#include "knowledge/ingest/source_scan.h"
#include "knowledge/ingest/state_files.h"
#include "knowledge/ingest/state_records.h"
#include "knowledge/store/knowledge_layout.h"
#include "knowledge/store/knowledge_paths.h"
#include "knowledge/store/wiki_page.h"
#include "lib/dispatch.h"
#include "lib/runtime.h"
#include "lib/text.h"
#include "lib/ui_language.h"
#include "llm/client/llm_client.h"
#include "path_guard/path_guard.h"
#include "platform/atomic_file.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

IngestRegistry& registry_of(CommandCall& call) {
  return *ingest_registry_of(call.app.ai_state);
}

// Takes in the jobs of the stored queue, so a job an earlier process left running shows as
// interrupted. A missing or damaged queue holds nothing; one that exists but cannot be read stops
// the start, since the new job would rewrite the queue without the jobs it holds.
Result<void> adopt_stored_queue(IngestRegistry& registry, const KnowledgeLayout& layout) {
  auto stored = read_ingest_queue(layout.queue_json);
  if (!stored) return fail(std::move(stored.error()));
  adopt_queued_jobs(registry, *stored);
  return {};
}

// Without a model every source would fail alike, each with the transfer library's words; the
// job is not started and the user is told what to fill in.
AppError no_ingest_model() {
  return invalid_input(ui_language_is_english()
                           ? "No model is set up for ingestion: fill in the API address (the Claude Code CLI needs "
                             "none) and the ingest model in the LLM settings"
                           : "尚未配置摄入所用的模型：请在“大语言模型”设置中填写 API 地址（Claude Code CLI 无需地址）和 "
                             "Ingest 模型");
}

Result<Json> start_ingest(CommandCall& call) {
  const AppConfig config = ensure_repository_list();
  auto layout = resolve_knowledge_layout(config);
  if (!layout) return fail(std::move(layout.error()));
  if (!llm_model_set_up(config.llm, LlmTask::Ingest)) return fail(no_ingest_model());
  if (auto made = ensure_knowledge_dirs(*layout); !made) return fail(std::move(made.error()));
  if (auto checked = check_knowledge_layout(*layout); !checked) return fail(std::move(checked.error()));
  std::shared_ptr<IngestRegistry> registry = ingest_registry_of(call.app.ai_state);
  if (auto adopted = adopt_stored_queue(*registry, *layout); !adopted) return fail(std::move(adopted.error()));
  auto registered = register_ingest_job(*registry, scan_raw_sources(*layout).size());
  if (!registered) return fail(std::move(registered.error()));
  spawn([job = IngestJob{.id = registered->id,
                         .layout = std::move(*layout),
                         .llm = config.llm,
                         .registry = std::move(registry),
                         .channel = call.args.channel("channel")}] { run_ingest_job(job); });
  return Json(registered->id);
}

Result<Json> wiki_status() {
  const auto layout = resolve_knowledge_layout();
  if (!layout) return fail(layout.error());
  const auto manifest = read_ingest_manifest(layout->manifest_json);
  std::error_code ignored;
  Json status = Json::object();
  status["root"] = layout->root.string();
  status["pages"] = manifest ? manifest->pages.size() : 0;
  status["index_exists"] = fs::exists(layout->index_md, ignored);
  status["sources"] = scan_raw_sources(*layout).size();
  status["is_local"] = true;
  return status;
}

// The file a page path names, after the path guard; links are followed, and the file must still
// lie inside the wiki folder, so a link placed under wiki/ cannot expose the rest of the disk.
Result<fs::path> readable_wiki_file(const KnowledgeLayout& layout, std::string_view relative_path) {
  auto file = wiki_file_from_page_path(layout, relative_path);
  if (!file) return fail(std::move(file.error()));
  auto resolved = ensure_path_allowed(file->string(), PathAccess::Read);
  if (!resolved) return fail(std::move(resolved.error()));
  std::error_code error;
  const fs::path wiki = fs::weakly_canonical(layout.wiki, error);
  if (error || !path_below(*resolved, wiki)) return fail(invalid_argument("引用路径超出 wiki 目录"));
  return resolved;
}

Result<std::string> read_page_text(const fs::path& file) {
  std::string text;
  std::error_code error = read_file(file, text);
  if (!error && !is_valid_utf8(text)) error = std::make_error_code(std::errc::illegal_byte_sequence);
  if (error) return fail(internal_error("页面不存在：" + error.message()));
  return text;
}

Result<Json> read_page(const std::string& relative_path) {
  const auto layout = resolve_knowledge_layout();
  if (!layout) return fail(layout.error());
  const auto file = readable_wiki_file(*layout, relative_path);
  if (!file) return fail(file.error());
  auto text = read_page_text(*file);
  if (!text) return fail(std::move(text.error()));
  const auto page = parse_wiki_page(*text);
  Json view = Json::object();
  view["relative_path"] = relative_path;
  view["title"] = page ? page->title : relative_path;
  view["body"] = page ? page->body : std::move(*text);
  return view;
}

}  // namespace

void bind_knowledge_commands() {
  bind_command("ingest_start", start_ingest);
  bind_command("ingest_cancel", [](CommandCall& call) -> Result<Json> {
    return Json(cancel_ingest_job(registry_of(call), call.args.text("job_id")));
  });
  bind_command("ingest_status", [](CommandCall& call) -> Result<Json> {
    const auto job = job_snapshot_of(registry_of(call), call.args.text("job_id"));
    return job ? to_json(*job) : Json(nullptr);
  });
  bind_command("ingest_list_jobs", [](CommandCall& call) -> Result<Json> {
    Json list = Json::array();
    for (const JobSnapshot& job : list_ingest_jobs(registry_of(call))) list.push_back(to_json(job));
    return list;
  });
  bind_command("knowledge_wiki_status", [](CommandCall&) { return wiki_status(); });
  bind_command("knowledge_read_page",
               [](CommandCall& call) { return read_page(call.args.text("relative_path")); });
}

}  // namespace brenlo
