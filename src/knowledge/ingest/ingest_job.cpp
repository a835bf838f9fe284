#include "knowledge/ingest/ingest_job.h"

#include <algorithm>
#include <expected>
#include <filesystem>
#include <system_error>
#include <vector>

#include "convert/parse_cache/parse_cache.h"
#include "knowledge/ingest/generated_pages.h"
#include "knowledge/ingest/job_progress.h"
#include "knowledge/ingest/page_analysis.h"
#include "knowledge/ingest/source_scan.h"
#include "knowledge/ingest/source_text.h"
#include "knowledge/ingest/state_files.h"
#include "knowledge/prompt/ingest_prompts.h"
#include "knowledge/prompt/knowledge_rules.h"
#include "knowledge/store/knowledge_paths.h"
#include "knowledge/store/knowledge_write.h"
#include "knowledge/store/wiki_page.h"
#include "lib/runtime.h"
#include "lib/text.h"
#include "lib/timestamp.h"
#include "llm/client/completion.h"
#include "platform/atomic_file.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

// A page file read back to learn which source owns it; a larger one is taken as someone else's.
constexpr std::uintmax_t kMaxOwnedPageBytes = std::uintmax_t(4) << 20;

// What the job works on after its preparation.
struct JobState {
  KnowledgeRules rules;
  std::vector<fs::path> sources;
  std::vector<ManifestEntry> pages;
  CacheState cache;
};

Result<JobState> prepare_job(const IngestJob& job) {
  if (auto made = ensure_knowledge_dirs(job.layout); !made) return fail(std::move(made.error()));
  if (auto checked = check_knowledge_layout(job.layout); !checked) return fail(std::move(checked.error()));
  if (auto rules = ensure_default_rules(job.layout); !rules) return fail(std::move(rules.error()));
  JobState state{.rules = read_knowledge_rules(job.layout), .sources = scan_raw_sources(job.layout)};
  set_job_total(*job.registry, job.id, state.sources.size());
  auto manifest = read_ingest_manifest(job.layout.manifest_json);
  if (!manifest) return fail(std::move(manifest.error()));
  state.pages = std::move(manifest->pages);
  auto cache = read_ingest_cache(job.layout.cache_json);
  if (!cache) return fail(std::move(cache.error()));
  state.cache = std::move(*cache);
  return state;
}

// The queue file mirrors the registry; it is a convenience for the next start, so a failed write
// costs nothing the job cares about.
void write_queue(const IngestJob& job) { (void)write_ingest_queue(job.layout, list_ingest_jobs(*job.registry)); }

Result<void> write_knowledge_state(const IngestJob& job, const JobState& state) {
  if (auto written = write_wiki_index(job.layout, state.pages); !written) return written;
  if (auto written = write_wiki_overview(job.layout, state.pages); !written) return written;
  if (auto written = write_ingest_manifest(job.layout, state.pages); !written) return written;
  return write_ingest_cache(job.layout, state.cache);
}

// One model exchange of the job; its counts go into the snapshot.
Result<std::string> ask_model(const IngestJob& job, LlmClient& client, const std::vector<LlmMessage>& messages) {
  auto reply = run_blocking([&] { return complete_llm_call(client, LlmTask::Ingest, messages); });
  if (reply) add_job_usage(*job.registry, job.id, take_call_usage(client));
  return reply;
}

// True when a file at `file` is not a page compiled from `source_path`: a page of another source,
// or a file the user put there. Such a file is never replaced.
bool held_by_other_source(const fs::path& file, const std::string& source_path) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(file, error))) return false;
  std::string text;
  if (read_file(file, text, kMaxOwnedPageBytes)) return true;
  const auto page = parse_wiki_page(text);
  return !page || std::ranges::find(page->source_refs, source_path) == page->source_refs.end();
}

// The page's file: the title's slug in the type's folder, unless another source's page (or a
// file of the user's) already has that name; then the slug takes a suffix from the source path,
// so two sources with the same title keep a page each.
fs::path page_file_for(const IngestJob& job, std::string_view folder, const std::string& title,
                       const std::string& source_path) {
  const fs::path dir = job.layout.wiki / folder;
  const std::string slug = page_slug(title);
  fs::path file = dir / (slug + ".md");
  if (!held_by_other_source(file, source_path)) return file;
  return dir / (slug + "-" + sha256_hex(source_path).substr(0, 8) + ".md");
}

void upsert_manifest_entry(std::vector<ManifestEntry>& pages, ManifestEntry entry) {
  const auto same = std::ranges::find(pages, entry.relative_path, &ManifestEntry::relative_path);
  if (same != pages.end()) *same = std::move(entry);
  else pages.push_back(std::move(entry));
  std::ranges::sort(pages, {}, &ManifestEntry::relative_path);
}

// Writes the page and records it in the manifest and the cache (in memory; the caller writes the
// state files). Errors: write_file_atomic's.
Result<void> write_page(const IngestJob& job, JobState& state, const std::string& source_path,
                        const std::string& text_hash, const PageAnalysis& analysis, const std::string& body) {
  const std::string folder(page_type_dir(analysis.page_type));
  const WikiPage page{.title = analysis.title,
                      .page_type = folder,
                      .summary = analysis.summary,
                      .source_refs = {source_path},
                      .topics = analysis.topics,
                      .links = analysis.links,
                      .content_hash = sha256_hex(body),
                      .updated_at = now_utc_timestamp(),
                      .body = body};
  const fs::path file = page_file_for(job, folder, page.title, source_path);
  if (auto written = write_file_atomic(job.layout.wiki, file, format_wiki_page(page)); !written) return written;
  upsert_manifest_entry(state.pages, ManifestEntry{.title = page.title,
                                                   .page_type = folder,
                                                   .relative_path = wiki_relative_path(job.layout.root, file),
                                                   .summary = page.summary,
                                                   .topics = page.topics,
                                                   .links = page.links,
                                                   .content_hash = page.content_hash,
                                                   .updated_at = page.updated_at});
  state.cache.entries[source_path] = text_hash;
  return {};
}

std::string source_name_of(const fs::path& source, const std::string& source_path) {
  const std::string name = utf8_lossy(source.filename().string());
  return name.empty() ? source_path : name;
}

// A compiled page: the normalised metadata of step 1 and the body of step 2.
struct CompiledPage {
  PageAnalysis analysis;
  std::string body;
};

// The two model steps for one source's text; a failure is the reason the source failed.
std::expected<CompiledPage, std::string> compile_page(const IngestJob& job, const JobState& state, LlmClient& client,
                                                      const std::string& source_name, const std::string& text) {
  const auto reply = ask_model(job, client, analysis_messages(state.rules, source_name, text));
  if (!reply) return std::unexpected("第 1 步分析失败：" + render_app_error(reply.error()));
  CompiledPage page{.analysis = normalize_page_analysis(extract_json_object(*reply), source_name)};
  auto body =
      ask_model(job, client, writing_messages(state.rules, source_name, page_metadata_json(page.analysis), text));
  if (!body) return std::unexpected("第 2 步生成失败：" + render_app_error(body.error()));
  page.body = std::move(*body);
  return page;
}

void send_progress(const IngestJob& job, const JobState& state, const std::string& source_path) {
  send_ingest_event(job.channel, ingest_progress_event(job.id, job_counters(*job.registry, job.id),
                                                       state.sources.size(), source_path));
}

// Handles one source. A source failure is recorded and answers success; only a failure that ends
// the job is an error.
Result<void> ingest_source(const IngestJob& job, JobState& state, LlmClient& client, const fs::path& source) {
  const std::string source_path = wiki_relative_path(job.layout.root, source);
  const auto source_failed = [&](const std::string& reason) -> Result<void> {
    record_source_failure(job.layout, *job.registry, job.id, source_path, reason);
    return {};
  };
  set_job_current(*job.registry, job.id, source_path);
  send_progress(job, state, source_path);

  const auto text = read_source_text(job.layout.root, source);
  if (!text) return source_failed("解析失败：" + render_app_error(text.error()));
  if (trim_unicode(*text).empty()) return source_failed("空文件，无内容可摄入");
  const std::string text_hash = sha256_hex(*text);
  const auto cached = state.cache.entries.find(source_path);
  if (cached != state.cache.entries.end() && cached->second == text_hash) {
    count_skipped_source(*job.registry, job.id);
    return {};
  }
  const auto page = compile_page(job, state, client, source_name_of(source, source_path), *text);
  if (!page) return source_failed(page.error());

  if (auto written = write_page(job, state, source_path, text_hash, page->analysis, page->body); !written) {
    return written;
  }
  if (auto written = write_knowledge_state(job, state); !written) return written;
  write_queue(job);
  count_written_page(*job.registry, job.id);
  send_progress(job, state, source_path);
  return {};
}

void end_failed(const IngestJob& job, const AppError& error) {
  const std::string message = render_app_error(error);
  finish_job(*job.registry, job.id, JobStatus::Failed, message);
  (void)append_ingest_log(job.layout, "作业 " + job.id + " 失败：" + message);
  send_ingest_event(job.channel, ingest_error_event(job.id, message));
  write_queue(job);
}

void end_finished(const IngestJob& job) {
  const JobCounters counters = job_counters(*job.registry, job.id);
  const bool cancelled = ingest_cancel_requested(*job.registry, job.id);
  const std::string outcome = cancelled ? "已取消" : "已完成";
  finish_job(*job.registry, job.id, cancelled ? JobStatus::Cancelled : JobStatus::Done, outcome);
  (void)append_ingest_log(job.layout, "作业 " + job.id + " " + outcome + "，生成 " + std::to_string(counters.done) +
                                          " 页，跳过 " + std::to_string(counters.skipped) + " 个未变化文件，失败 " +
                                          std::to_string(counters.failed) + " 个，token 输入 " +
                                          std::to_string(counters.prompt_tokens) + " / 输出 " +
                                          std::to_string(counters.completion_tokens));
  send_ingest_event(job.channel, ingest_done_event(job.id, counters));
  write_queue(job);
}

}  // namespace

void run_ingest_job(const IngestJob& job) {
  auto state = prepare_job(job);
  if (!state) return end_failed(job, state.error());
  LlmClient client{.config = job.llm, .working_dir = job.layout.root};
  for (const fs::path& source : state->sources) {
    if (ingest_cancel_requested(*job.registry, job.id)) break;
    if (auto handled = ingest_source(job, *state, client, source); !handled) return end_failed(job, handled.error());
  }
  if (auto written = write_knowledge_state(job, *state); !written) return end_failed(job, written.error());
  end_finished(job);
}

}  // namespace brenlo
