// The ingest job end to end: ingest_start over a folder of sources of every kind, with a provider
// double answering the two steps, and the job run directly where a test must decide the moment
// of a cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ai_state/app_context.h"
#include "config/app_config.h"
#include "convert/parse_cache/parse_cache.h"
#include "documents/pdf_writer.h"
#include "knowledge/ingest/ingest_job.h"
#include "knowledge/ingest/registry.h"
#include "knowledge/ingest/source_text.h"
#include "knowledge/ingest/state_files.h"
#include "knowledge/store/knowledge_layout.h"
#include "knowledge/store/wiki_page.h"
#include "path_guard/path_guard.h"
#include "support/active_repository.h"
#include "support/call_command.h"
#include "support/channel_recorder.h"
#include "support/language_guard.h"
#include "support/llm_double.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;
using testing::ChannelRecorder;
using testing::LlmDouble;
using testing::LlmDoubleReply;
using testing::RecordedRequest;

// The user message of step 1 carries this phrase, so finding it in a request tells step 1 from
// step 2. A reworded analysis prompt would make the double answer both steps as step 2.
constexpr std::string_view kAnalysisAsk = "请分析以下资料内容";

// Builds the JSON that step 1 expects from the model. The type goes in exactly as given, so a test
// can pass " Entity " to check that the job normalises case and spaces.
std::string analysis_object(const std::string& title, const std::string& type) {
  return dump_compact(Json{{"title", title}, {"page_type", type}, {"summary", "关于" + title}, {"topics", {"t"}}});
}

// The source name a request is about ("来源文件：<name>" on its first line of the user message).
std::string source_of(const RecordedRequest& request) {
  // The last message is the user's; an earlier one holds the system prompt. The name found here is
  // the bare file name, so raw/sources/a/fenced.md is looked up as "fenced.md".
  const std::string user = Json::parse(request.body)["messages"].back()["content"].get<std::string>();
  const std::size_t start = user.find("来源文件：") + std::string("来源文件：").size();
  return user.substr(start, user.find('\n', start) - start);
}

std::string zip_of(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<testing::RawZipEntry> entries;
  for (const auto& [name, content] : files) entries.push_back(testing::deflated_entry(name, content));
  return testing::build_zip(entries);
}

bool is_analysis(const RecordedRequest& request) { return request.body.find(kAnalysisAsk) != std::string::npos; }

// Builds a one-chapter book. The reader has to follow the chain from container.xml to
// OEBPS/content.opf, then from the spine's "c1" through the manifest to c1.xhtml, which is
// relative to the folder of the OPF file. The text is put into the markup unescaped, so it must
// not contain & or <.
std::string epub_with_text(const std::string& text) {
  const std::string container =
      R"(<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">)"
      R"(<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>)"
      R"(</rootfiles></container>)";
  const std::string opf =
      R"(<?xml version="1.0" encoding="UTF-8"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0">)"
      R"(<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Book</dc:title></metadata>)"
      R"(<manifest><item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/></manifest>)"
      R"(<spine><itemref idref="c1"/></spine></package>)";
  const std::string chapter = R"(<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml">)"
                              "<body><p>" + text + "</p></body></html>";
  return zip_of({{"mimetype", "application/epub+zip"},
                                  {"META-INF/container.xml", container},
                                  {"OEBPS/content.opf", opf},
                                  {"OEBPS/c1.xhtml", chapter}});
}

// Drives the ingest commands against a temporary local repository and a provider double. Tests
// steer the double through analysis_replies and on_writing, then read the result from the
// registry, the channel events and the files under wiki/.
class IngestJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mark_path_guard_app_ready(configured_repository_roots);
    use_repository(RepositoryKind::Local);
    // The job takes its provider from the saved configuration, so the double's address must be
    // stored before a job starts. With a base URL and an ingest model set, ingest_start accepts
    // the job.
    ASSERT_TRUE(update_app_config([&](AppConfig& config) -> Result<void> {
      config.llm.provider = "custom";
      config.llm.base_url = double_.base_url();
      config.llm.model_ingest = "m";
      return {};
    }));
    double_.set_responder([this](const RecordedRequest& request) { return answer(request); });
  }

  void use_repository(RepositoryKind kind) { testing::use_single_repository(repo_.path(), kind); }

  // Step 1 answers what `analysis_replies` holds for the source (a plain object by default);
  // step 2 a page body naming the source.
  LlmDoubleReply answer(const RecordedRequest& request) {
    const std::string source = source_of(request);
    if (!is_analysis(request)) {
      // The hook runs while the job is still waiting for this reply. What a test does in it
      // therefore happens in the middle of step 2, after the analysis and before the page is
      // written.
      if (on_writing) on_writing(source);
      return testing::json_reply(testing::openai_json("# " + source + "\n\n正文\n"));
    }
    const auto found = analysis_replies.find(source);
    // With no prepared reply the title is the file name itself, extension included. That is why
    // a.md ends up at wiki/concepts/a-md.md, while a fallback title drops the extension and gives
    // names like 5-prose.md.
    return testing::json_reply(testing::openai_json(found != analysis_replies.end() ? found->second
                                                                                     : analysis_object(source, "concept")));
  }

  fs::path source(const std::string& name, const std::string& content) {
    return repo_.write("raw/sources/" + name, content);
  }

  // Starts a job through the command and waits for its last event.
  std::string run_job() {
    // A fresh recorder keeps the events of an earlier run out of the counts, and keeps an old
    // "done" from ending the wait below at once.
    channel_ = ChannelRecorder();
    const auto started = testing::call_command(app_, "ingest_start", {{"channel", 7}}, channel_.opener());
    EXPECT_TRUE(started && started->ok) << (started ? started->error_text() : "unbound");
    // The job runs on after the command has answered, so the test waits for an event other than
    // "progress". Only then are the snapshot and the files compared.
    channel_.wait_until([](const std::vector<Json>& messages) {
      return !messages.empty() && messages.back()["kind"] != "progress";
    });
    return started && started->ok ? started->value.get<std::string>() : "";
  }

  // Dereferences the lookup without a check, so the id must be one the registry knows; the empty
  // id of a failed run_job does not qualify.
  JobSnapshot snapshot(const std::string& id) {
    return *job_snapshot_of(*ingest_registry_of(app_.ai_state), id);
  }

  // Keeps the manifest's own order, which the tests compare as well. The expected lists are in
  // byte order of the path: "同名-…" comes before "同名.md" because '-' sorts before '.'.
  std::vector<std::string> manifest_paths() {
    const auto manifest = read_ingest_manifest(layout_.manifest_json);
    std::vector<std::string> paths;
    for (const ManifestEntry& entry : manifest->pages) paths.push_back(entry.relative_path);
    return paths;
  }

  // Cancels the running job as the user would.
  bool call_cancel() {
    // The front of the list is the most recent job, which is the running one in the test that uses
    // this.
    const auto jobs = list_ingest_jobs(*ingest_registry_of(app_.ai_state));
    return !jobs.empty() &&
           testing::call_bound_command(app_, "ingest_cancel", {{"job_id", jobs.front().id}}).value == Json(true);
  }

  std::string read(const std::string& relative) const { return testing::read_text(repo_.path() / relative); }

  std::map<std::string, std::string> analysis_replies;
  std::function<void(const std::string& source)> on_writing;

  // Declaration order matters from here on: home_ is in place before app_ is built, and layout_ is
  // computed from repo_. double_ comes last and is destroyed first, while the members its
  // responder reads still exist.
  LanguageGuard chinese_{false};
  testing::IsolatedHome home_;
  testing::TempDir repo_;
  KnowledgeLayout layout_ = knowledge_layout_at(repo_.path());
  AppContext app_;
  ChannelRecorder channel_;
  LlmDouble double_;
};

TEST_F(IngestJobTest, EveryKindOfSourceBecomesAPageAndARerunAsksNothing) {
  source("a/fenced.md", "# 潮汐\n月球引力。");
  source("a/prose.txt", "散文资料");
  source("b.pdf", testing::make_text_pdf({{"PDF text about tides"}}));
  source("c.docx", zip_of({{"word/document.xml",
                                             "<w:document><w:body><w:p><w:r><w:t>Word text</w:t></w:r></w:p>"
                                             "</w:body></w:document>"}}));
  source("d.epub", epub_with_text("Book text"));
  // The object has to be found inside a code fence, and " Entity " has to map to the entities
  // folder. The title turns into Hello-World-2024: the comma and space together become one hyphen,
  // and the final "!" leaves none.
  analysis_replies["fenced.md"] = "```json\n" + analysis_object("Hello, World 2024!", " Entity ") + "\n```";
  analysis_replies["prose.txt"] = "资料分析如下：\n" + analysis_object("知识 摄入", "synthesis") + "\n请查收。";
  // Two objects in one reply leave no single answer to pick, so neither x nor y is used and the
  // page gets the fallback title "b".
  analysis_replies["b.pdf"] = analysis_object("x", "concept") + "\n" + analysis_object("y", "concept");
  analysis_replies["c.docx"] = "{}";

  const std::string id = run_job();
  const JobSnapshot job = snapshot(id);
  EXPECT_EQ(job.status, JobStatus::Done);
  EXPECT_EQ(job.message, "已完成");
  EXPECT_EQ(job.total, 5u);
  EXPECT_EQ(job.done, 5u) << job.message;
  EXPECT_EQ(job.failed, 0u);
  // Two requests, analysis and writing, for each of the five sources. The fallback cases b.pdf and
  // c.docx go on to step 2 as well.
  EXPECT_EQ(double_.requests().size(), 10u);

  // Two progress events per source (before, after), then done.
  const std::vector<std::string> kinds = channel_.kinds();
  // 5 × 2 progress events plus the final "done" make 11.
  EXPECT_EQ(kinds.size(), 11u);
  EXPECT_EQ(kinds.back(), "done");
  const std::vector<Json> events = channel_.messages();
  EXPECT_EQ(events[0]["current"], "raw/sources/a/fenced.md");
  EXPECT_EQ(events[0]["done"], 0);
  EXPECT_EQ(events[1]["done"], 1);
  EXPECT_EQ(events.back()["done"], 5);

  EXPECT_EQ(manifest_paths(), (std::vector<std::string>{
                                  "wiki/concepts/b.md",  // two objects: the fallback, titled by the file
                                  "wiki/concepts/c.md",  // "{}": the same
                                  "wiki/concepts/d-epub.md",
                                  "wiki/entities/Hello-World-2024.md",
                                  "wiki/synthesis/知识-摄入.md",
                              }));
  const auto page = parse_wiki_page(read("wiki/entities/Hello-World-2024.md"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->title, "Hello, World 2024!");
  EXPECT_EQ(page->page_type, "entities");
  EXPECT_EQ(page->source_refs, std::vector<std::string>{"raw/sources/a/fenced.md"});
  EXPECT_EQ(page->body, "# fenced.md\n\n正文\n");
  // The hash covers the body alone, without the metadata stored ahead of it in the page file.
  EXPECT_EQ(page->content_hash, sha256_hex("# fenced.md\n\n正文\n"));
  // The two fallbacks differ in their summary. A reply without one usable object gets the general
  // sentence, while "{}" does parse and only has its missing fields filled in, with the file name
  // in the summary.
  EXPECT_EQ(parse_wiki_page(read("wiki/concepts/b.md"))->summary, "由原始资料编译生成的知识页面");
  EXPECT_EQ(parse_wiki_page(read("wiki/concepts/c.md"))->summary, "由 c.docx 编译生成的知识页面");

  EXPECT_NE(read("wiki/index.md").find("知识 摄入"), std::string::npos);
  EXPECT_NE(read("wiki/overview.md").find("5"), std::string::npos);
  EXPECT_NE(read("wiki/log.md").find("作业 " + id + " 已完成，生成 5 页，跳过 0 个未变化文件，失败 0 个"),
            std::string::npos);
  EXPECT_EQ(read_ingest_cache(layout_.cache_json)->entries.size(), 5u);
  // Written after every page (and once more after the done event).
  EXPECT_EQ(read_ingest_queue(layout_.queue_json)->front().id, id);

  // Nothing changed: every source is converted and skipped, no model call.
  const std::string rerun = run_job();
  // The double still holds the requests of the first run, so an unchanged total of 10 means the
  // rerun sent none.
  EXPECT_EQ(double_.requests().size(), 10u);
  EXPECT_EQ(snapshot(rerun).skipped, 5u);
  EXPECT_EQ(snapshot(rerun).status, JobStatus::Done);
  EXPECT_EQ(channel_.kinds().size(), 6u);  // one progress per source, then done
  EXPECT_EQ(manifest_paths().size(), 5u);
}

TEST_F(IngestJobTest, BadSourcesFailAloneAndLoseNothingAlreadyWritten) {
  // This source is ingested in a run of its own, so the second run has an existing page that its
  // failures could damage.
  source("1-good.md", "好资料");
  ASSERT_FALSE(run_job().empty());
  const std::string good_page = read("wiki/concepts/1-good-md.md");
  ASSERT_FALSE(good_page.empty());

  source("2-broken.epub", "plain words, no archive");
  // U+3000 is the full-width space. It counts as blank too, so the file is refused as empty
  // without a page.
  source("3-blank.md", " \n\u3000");
  const fs::path huge = source("4-huge.txt", "");
  // Grows the empty file to one byte over the limit without the test having to write that much
  // text.
  fs::resize_file(huge, kMaxIngestTextBytes + 1);
  source("5-prose.md", "模型不给 JSON");
  testing::TempDir elsewhere;
  // The link itself lies under raw/sources but its target is in another directory. The source must
  // be refused by where it leads, and the check on the request bodies below shows that the
  // target's text did not reach the model.
  fs::create_symlink(elsewhere.write("secret.md", "仓库外的文件"), layout_.raw_sources / "6-link.md");
  analysis_replies["5-prose.md"] = "抱歉，我无法以 JSON 回答。";

  const std::string id = run_job();
  const JobSnapshot job = snapshot(id);
  EXPECT_EQ(job.status, JobStatus::Done);
  EXPECT_EQ(job.skipped, 1u);
  // The four are 2-broken, 3-blank, 4-huge and 6-link. The skipped one is 1-good, which has not
  // changed since the first run.
  EXPECT_EQ(job.failed, 4u);
  EXPECT_EQ(job.done, 1u);  // a reply that is no JSON still gives a page, titled by the file
  EXPECT_FALSE(read("wiki/concepts/5-prose.md").empty());
  EXPECT_EQ(read("wiki/concepts/1-good-md.md"), good_page);

  const std::string log = read("wiki/log.md");
  EXPECT_NE(log.find("- 失败 `raw/sources/2-broken.epub`：解析失败："), std::string::npos) << log;
  EXPECT_NE(log.find("EPUB 容器无效："), std::string::npos) << log;
  EXPECT_NE(log.find("- 失败 `raw/sources/3-blank.md`：空文件，无内容可摄入"), std::string::npos) << log;
  EXPECT_NE(log.find("- 失败 `raw/sources/4-huge.txt`：解析失败：文档超出解析限制：资料 '"), std::string::npos) << log;
  EXPECT_NE(log.find("- 失败 `raw/sources/6-link.md`：解析失败：参数不合法：资料不在仓库目录内："), std::string::npos) << log;
  for (const RecordedRequest& request : double_.requests()) EXPECT_EQ(request.body.find("仓库外的文件"), std::string::npos);
  EXPECT_EQ(manifest_paths(), (std::vector<std::string>{"wiki/concepts/1-good-md.md", "wiki/concepts/5-prose.md"}));
  // A failed source gets no cache entry; with one, the next run could take it for unchanged and
  // skip it.
  EXPECT_FALSE(read_ingest_cache(layout_.cache_json)->entries.contains("raw/sources/3-blank.md"));
}

TEST_F(IngestJobTest, TwoSourcesWithOneTitleKeepAPageEach) {
  source("a.md", "甲");
  source("b.md", "乙");
  analysis_replies["a.md"] = analysis_object("同名", "concept");
  analysis_replies["b.md"] = analysis_object("同名", "concept");

  run_job();
  // The first source takes the plain name. The second gets the first 8 hex digits of the hash of
  // its repository path, not of its content, so the name stays the same when the file is edited.
  const std::string suffixed = "wiki/concepts/同名-" + sha256_hex("raw/sources/b.md").substr(0, 8) + ".md";
  EXPECT_EQ(manifest_paths(), (std::vector<std::string>{suffixed, "wiki/concepts/同名.md"}));
  EXPECT_EQ(parse_wiki_page(read("wiki/concepts/同名.md"))->source_refs, std::vector<std::string>{"raw/sources/a.md"});
  EXPECT_EQ(parse_wiki_page(read(suffixed))->source_refs, std::vector<std::string>{"raw/sources/b.md"});

  // Edited, each source rewrites its own page in place.
  source("a.md", "甲改");
  source("b.md", "乙改");
  run_job();
  // Still two pages: the job recognises each page as belonging to its source, and the title clash
  // does not produce a third name.
  EXPECT_EQ(manifest_paths().size(), 2u);
  EXPECT_EQ(parse_wiki_page(read(suffixed))->source_refs, std::vector<std::string>{"raw/sources/b.md"});
}

TEST_F(IngestJobTest, CancelDuringTheSecondStepFinishesThatPageThenStops) {
  source("a.md", "甲");
  source("b.md", "乙");
  // The expectation holds for each call, but the hook runs once here, because b.md is not started
  // after the cancel.
  on_writing = [this](const std::string&) { EXPECT_TRUE(call_cancel()); };

  const std::string id = run_job();
  const JobSnapshot job = snapshot(id);
  EXPECT_EQ(job.status, JobStatus::Cancelled);
  EXPECT_EQ(job.message, "已取消");
  EXPECT_EQ(job.done, 1u);
  // One source gives its before and after events. The job then ends with "done" even though it was
  // cancelled, so a listener must read the status to tell the two apart.
  EXPECT_EQ(channel_.kinds(), (std::vector<std::string>{"progress", "progress", "done"}));
  EXPECT_EQ(manifest_paths(), std::vector<std::string>{"wiki/concepts/a-md.md"});
  EXPECT_NE(read("wiki/log.md").find("作业 " + id + " 已取消，生成 1 页"), std::string::npos);
}

TEST_F(IngestJobTest, AStartWhileAJobRunsIsRefusedAndLeavesThatJobAlone) {
  source("a.md", "甲");
  source("b.md", "乙");
  std::optional<testing::Answer> second;
  // By the second source the queue file lists the running job too.
  on_writing = [&](const std::string& name) {
    // Runs while the job waits for its reply about b.md, so the first job is certainly still
    // running. The start must be refused and must not mark the job listed in the queue file as
    // interrupted.
    if (name == "b.md") second = testing::call_command(app_, "ingest_start", {{"channel", 8}}, channel_.opener());
  };

  const std::string id = run_job();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->error_text(), "参数不合法：已有摄入作业正在运行，请先取消或等待完成");
  EXPECT_EQ(snapshot(id).status, JobStatus::Done);
  EXPECT_EQ(snapshot(id).done, 2u);
  // The refused start registered nothing, and the running job was not added a second time from the
  // queue file.
  EXPECT_EQ(list_ingest_jobs(*ingest_registry_of(app_.ai_state)).size(), 1u);
}

TEST_F(IngestJobTest, CancelBeforeTheFirstSourceStillWritesTheStateFiles) {
  source("a.md", "甲");
  const auto registry = ingest_registry_of(app_.ai_state);
  const auto registered = register_ingest_job(*registry, 1);
  ASSERT_TRUE(registered);
  // The flag is set before the job runs at all, a moment that could not be hit reliably through
  // ingest_start.
  ASSERT_TRUE(cancel_ingest_job(*registry, registered->id));
  ChannelRecorder channel;
  // Called directly, the job runs on the test's own thread and has finished when the call returns,
  // so there is nothing to wait for.
  run_ingest_job({.id = registered->id,
                  .layout = layout_,
                  .llm = load_app_config().llm,
                  .registry = registry,
                  .channel = *channel.opener()(Json(7))});

  EXPECT_EQ(channel.kinds(), std::vector<std::string>{"done"});
  EXPECT_EQ(snapshot(registered->id).status, JobStatus::Cancelled);
  EXPECT_TRUE(double_.requests().empty());
  for (const fs::path& file : {layout_.index_md, layout_.overview_md, layout_.manifest_json, layout_.cache_json}) {
    EXPECT_TRUE(fs::exists(file)) << file;
  }
}

TEST_F(IngestJobTest, StartRefusesARemoteRepositoryAndTakesInTheStoredQueue) {
  // The queue file written below needs its folder, which no earlier job has created here.
  ASSERT_TRUE(ensure_knowledge_dirs(layout_));
  JobSnapshot left_running{.id = "ingest-1", .message = "处理中", .started_at = "2026-01-01 00:00:00 UTC",
                           .updated_at = "2026-01-01 00:00:01 UTC", .status = JobStatus::Running};
  JobSnapshot finished = left_running;
  finished.id = "ingest-2";
  finished.status = JobStatus::Done;
  ASSERT_TRUE(write_ingest_queue(layout_, {left_running, finished}));

  // The repository holds no sources, yet the job starts and ends normally. Its start is what
  // brings the stored queue into the registry.
  const std::string id = run_job();
  const auto jobs = list_ingest_jobs(*ingest_registry_of(app_.ai_state));
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].id, id);
  const JobSnapshot interrupted = snapshot("ingest-1");
  EXPECT_EQ(interrupted.status, JobStatus::Interrupted);
  EXPECT_EQ(interrupted.message, "进程退出导致作业中断，可重新执行摄入");
  // Only the status and the message change; the time stays that of the job's last real progress.
  EXPECT_EQ(interrupted.updated_at, "2026-01-01 00:00:01 UTC");
  EXPECT_EQ(snapshot("ingest-2"), finished);

  // The same path, now registered as remote: the refusal depends on the repository's kind and not
  // on what is on disk.
  use_repository(RepositoryKind::Remote);
  const auto refused = testing::call_command(app_, "ingest_start", {{"channel", 7}}, channel_.opener());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error_text(), "参数不合法：AI 知识摄入与对话仅支持本地仓库；远程仓库没有本地 raw/ 与 wiki/ 目录");
}

TEST_F(IngestJobTest, WithoutAModelSetUpNoJobStartsAndNoRequestIsSent) {
  source("a.md", "# 潮汐\n\n正文\n");
  for (const bool english : {false, true}) {
    LanguageGuard language(english);
    ASSERT_TRUE(update_app_config([](AppConfig& config) -> Result<void> {
      // A blank address counts as none, although the ingest model "m" from SetUp is still set.
      config.llm.base_url = " ";
      return {};
    }));
    channel_ = ChannelRecorder();
    const auto refused = testing::call_command(app_, "ingest_start", {{"channel", 7}}, channel_.opener());
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok);
    EXPECT_EQ(refused->error_text(),
              english ? "Invalid input: No model is set up for ingestion: fill in the API address (the Claude Code "
                        "CLI needs none) and the ingest model in the LLM settings"
                      : "参数不合法：尚未配置摄入所用的模型：请在“大语言模型”设置中填写 API 地址（Claude Code CLI "
                        "无需地址）和 Ingest 模型");
  }
  EXPECT_TRUE(double_.requests().empty());
  EXPECT_TRUE(channel_.messages().empty());
  EXPECT_TRUE(list_ingest_jobs(*ingest_registry_of(app_.ai_state)).empty());
  // The refusal comes before a job is registered or the log is written, so a failed start leaves
  // no trace in the wiki.
  EXPECT_FALSE(fs::exists(layout_.wiki / "log.md"));
}

}  // namespace
}  // namespace brenlo
