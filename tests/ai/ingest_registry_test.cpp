/*
 * Checks the in-process list of ingest jobs, the commands that read it, and the scan that finds
 * the sources. A job is registered as running, changed through an update callback and cancelled
 * through a shared flag; while it runs, no other can start. Jobs stored by an earlier process are
 * adopted into the same list. No job code runs here, so a status changes only when a test or the
 * adoption changes it. The scan tests are separate and use real folders and links.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "knowledge/ingest/registry.h"
#include "knowledge/ingest/source_scan.h"
#include "knowledge/store/knowledge_layout.h"
#include "knowledge/store/knowledge_paths.h"
#include "lib/app_error.h"
#include "support/call_command.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::TempDir;

// Stands in for the end of a job: setting a status other than Running is what frees the registry
// for the next start. ASSERT_TRUE needs a void function and leaves only this helper when it fails,
// not the calling test.
void finish(IngestRegistry& registry, const std::string& id, JobStatus status) {
  ASSERT_TRUE(update_ingest_job(registry, id, [&](JobSnapshot& job) { job.status = status; }));
}

// The counters and texts are given non-default values, so that comparing whole snapshots reveals a
// field lost or reset during adoption.
JobSnapshot stored_job(std::string id, JobStatus status, std::string started_at) {
  return JobSnapshot{.id = std::move(id), .current = "raw/sources/a.md", .message = "stored", .started_at = started_at,
                     .updated_at = started_at, .total = 5, .done = 2, .prompt_tokens = 40, .status = status};
}

TEST(IngestRegistry, RegistersOneRunningJobAtATime) {
  // The messages below are compared in Chinese, so the language is fixed for this test.
  LanguageGuard chinese(false);
  IngestRegistry registry;
  const auto first = register_ingest_job(registry, 3);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->id.starts_with("ingest-"));
  EXPECT_FALSE(first->cancel->load());

  const auto snapshot = job_snapshot_of(registry, first->id);
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(snapshot->status, JobStatus::Running);
  EXPECT_EQ(snapshot->total, 3u);
  EXPECT_EQ(snapshot->message, "作业已启动");
  EXPECT_EQ(snapshot->started_at, snapshot->updated_at);
  // The counters are unsigned and start at zero, and so does their sum.
  EXPECT_EQ(snapshot->done + snapshot->skipped + snapshot->failed, 0u);

  const auto refused = register_ingest_job(registry, 1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(render_app_error(refused.error()), "参数不合法：已有摄入作业正在运行，请先取消或等待完成");
  // A refused start must not touch the job that blocks it, not even its update time.
  EXPECT_EQ(job_snapshot_of(registry, first->id), snapshot);

  // Once it has ended the next job starts, under its own id even within the same millisecond.
  finish(registry, first->id, JobStatus::Done);
  // A total of zero is accepted: a job without sources is still a job.
  const auto second = register_ingest_job(registry, 0);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second->id, first->id);
  EXPECT_EQ(list_ingest_jobs(registry).size(), 2u);
  EXPECT_EQ(job_snapshot_of(registry, first->id)->status, JobStatus::Done);
}

TEST(IngestRegistry, CancelSetsOnlyTheFlagOfAKnownJob) {
  IngestRegistry registry;
  const auto job = register_ingest_job(registry, 1);
  ASSERT_TRUE(job.has_value());
  const auto before = job_snapshot_of(registry, job->id);

  EXPECT_FALSE(cancel_ingest_job(registry, "ingest-0"));
  EXPECT_FALSE(ingest_cancel_requested(registry, job->id));
  EXPECT_TRUE(cancel_ingest_job(registry, job->id));
  EXPECT_TRUE(job->cancel->load());
  EXPECT_TRUE(ingest_cancel_requested(registry, job->id));
  // The whole snapshot is unchanged. Cancelling is a request through the flag, and the status
  // stays Running until the job itself acts on it.
  EXPECT_EQ(job_snapshot_of(registry, job->id), before);
  EXPECT_FALSE(ingest_cancel_requested(registry, "ingest-0"));
  // For an unknown id the update returns false without calling the callback; FAIL would report it
  // if it were called.
  EXPECT_FALSE(update_ingest_job(registry, "ingest-0", [](JobSnapshot&) { FAIL() << "no such job"; }));
}

TEST(IngestRegistry, StoredJobsOfAnEarlierProcessComeInInterrupted) {
  IngestRegistry registry;
  const auto current = register_ingest_job(registry, 1);
  ASSERT_TRUE(current.has_value());
  const auto current_before = job_snapshot_of(registry, current->id);

  const std::vector<JobSnapshot> stored = {
      stored_job("ingest-1", JobStatus::Running, "2026-01-01 00:00:01 UTC"),
      stored_job("ingest-2", JobStatus::Done, "2026-01-01 00:00:02 UTC"),
      stored_job("ingest-3", JobStatus::Failed, "2026-01-01 00:00:03 UTC"),
      stored_job("ingest-4", JobStatus::Cancelled, "2026-01-01 00:00:04 UTC"),
      stored_job(current->id, JobStatus::Running, "2026-01-01 00:00:05 UTC"),
  };
  adopt_queued_jobs(registry, stored);

  // The expected result differs from the stored job in status and message only; its counts and
  // times must come through as they were.
  JobSnapshot interrupted = stored[0];
  interrupted.status = JobStatus::Interrupted;
  interrupted.message = std::string(kInterruptedJobMessage);
  EXPECT_EQ(job_snapshot_of(registry, "ingest-1"), interrupted);
  // Entries 1 to 3 had already ended as Done, Failed and Cancelled, so they are adopted without a
  // change.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(job_snapshot_of(registry, stored[i].id), stored[i]);
  // The job this process runs stays as it is, and keeps blocking a new start.
  EXPECT_EQ(job_snapshot_of(registry, current->id), current_before);
  EXPECT_FALSE(register_ingest_job(registry, 1).has_value());
}

class IngestRegistryCommands : public ::testing::Test {
 protected:
  // Fails the test when the command is not bound or returns an error, but still gives back a value
  // so that the caller can go on.
  Json call(const std::string& name, Json payload = Json::object()) {
    const auto answer = call_command(app_, name, std::move(payload));
    EXPECT_TRUE(answer.has_value() && answer->ok) << name;
    return answer ? answer->value : Json();
  }

  AppContext app_;
};

TEST_F(IngestRegistryCommands, AnswerFromTheRegistry) {
  // An unknown job is not an error for these commands: status answers null, cancel answers false,
  // and an empty registry lists as an empty array.
  EXPECT_EQ(call("ingest_status", {{"job_id", "ingest-42"}}), Json(nullptr));
  EXPECT_EQ(call("ingest_cancel", {{"job_id", "ingest-42"}}), Json(false));
  EXPECT_EQ(call("ingest_list_jobs"), Json::array());

  IngestRegistry& registry = *ingest_registry_of(app_.ai_state);
  // Adopted in the order 1, 3, 2, so the newest-first order expected below cannot come from
  // insertion order.
  adopt_queued_jobs(registry, {stored_job("ingest-1", JobStatus::Done, "2026-01-01 00:00:01 UTC"),
                               stored_job("ingest-3", JobStatus::Failed, "2026-01-03 00:00:00 UTC"),
                               stored_job("ingest-2", JobStatus::Cancelled, "2026-01-02 00:00:00 UTC")});
  const auto job = register_ingest_job(registry, 2);
  ASSERT_TRUE(job.has_value());

  const Json status = call("ingest_status", {{"job_id", job->id}});
  EXPECT_EQ(status, to_json(*job_snapshot_of(registry, job->id)));
  std::vector<std::string> keys;
  for (const auto& [key, value] : status.items()) keys.push_back(key);
  // The order of the keys is checked as well. It is not alphabetical, so it also relies on Json
  // keeping keys in the order they were inserted.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "status", "total", "done", "skipped", "current", "message",
                                            "started_at", "updated_at", "prompt_tokens", "completion_tokens",
                                            "estimated_calls", "failed"}));
  EXPECT_EQ(status["status"], "running");

  std::vector<std::string> listed;
  for (const Json& listed_job : call("ingest_list_jobs")) listed.push_back(listed_job["id"].get<std::string>());
  EXPECT_EQ(listed, (std::vector<std::string>{job->id, "ingest-3", "ingest-2", "ingest-1"}));

  EXPECT_EQ(call("ingest_cancel", {{"job_id", job->id}}), Json(true));
  EXPECT_TRUE(job->cancel->load());
  // Cancel has answered true and set the flag, but no job is running here to notice it, so the
  // reported status does not move.
  EXPECT_EQ(call("ingest_status", {{"job_id", job->id}})["status"], "running");
}

TEST(IngestRegistrySourceScan, FindsSupportedSourcesInPathOrder) {
  TempDir repo;
  const KnowledgeLayout layout = knowledge_layout_at(repo.path());
  // Covers what the scan must sort out: extensions in upper case count, while unknown, missing and
  // empty extensions, hidden files and files in hidden folders do not. page.html is a folder here,
  // and its name must not keep the scan from entering it.
  for (const char* file : {"raw/sources/a.b.md", "raw/sources/a/b.md", "raw/sources/a/deep/c.TXT",
                           "raw/sources/Report.PDF", "raw/sources/book.epub", "raw/sources/B.docx",
                           "raw/sources/image.png", "raw/sources/noext", "raw/sources/trailing.",
                           "raw/sources/.hidden.md", "raw/sources/.drafts/x.md", "raw/sources/page.html/inner.md",
                           "raw/other.md", "wiki/concepts/page.md"}) {
    repo.write(file, "text");
  }
  // A link back up the tree must not make the walk endless; a link into the wiki is not walked.
  fs::create_directory_symlink(layout.raw_sources, layout.raw_sources / "a" / "loop");
  // wiki/concepts/page.md has a supported extension, so it would appear in the result if this link
  // were followed.
  fs::create_directory_symlink(layout.wiki, layout.raw_sources / "wiki-link");

  std::vector<std::string> found;
  for (const fs::path& source : scan_raw_sources(layout)) found.push_back(wiki_relative_path(layout.raw_sources, source));
  // Paths are compared part by part, capitals first. "a/b.md" comes before "a.b.md" because the
  // part "a" is shorter than "a.b.md"; comparing plain strings would reverse them, since '.' sorts
  // before '/'.
  EXPECT_EQ(found, (std::vector<std::string>{"B.docx", "Report.PDF", "a/b.md", "a/deep/c.TXT", "a.b.md",
                                             "book.epub", "page.html/inner.md"}));
}

TEST(IngestRegistrySourceScan, MissingOrEmptySourceFolderFindsNothing) {
  TempDir repo;
  const KnowledgeLayout layout = knowledge_layout_at(repo.path());
  // The test has not created raw/sources yet, and a missing folder must give an empty list and not
  // an error.
  EXPECT_TRUE(scan_raw_sources(layout).empty());
  // Now the folder exists, but its only file has an extension the scan does not support.
  repo.write("raw/sources/readme.rst", "text");
  EXPECT_TRUE(scan_raw_sources(layout).empty());
}

}  // namespace
}  // namespace brenlo
