/*
 * Checks how the ingest manifest, cache and queue are stored as JSON, in both directions. Reading
 * tests put hand-written text in place with stored() and then call the reader; writing tests go
 * through the writers and compare the file text, the records read back, or both. Each test gets
 * its own temporary repository, and the layout built from it supplies the file paths. A missing or
 * damaged file reads as an empty record, whereas a path that cannot be read is an error, so the
 * tests check for success before content.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "knowledge/ingest/state_files.h"
#include "knowledge/store/knowledge_layout.h"
#include "lib/app_error.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::read_text;

namespace fs = std::filesystem;
using testing::TempDir;

class KnowledgeState : public ::testing::Test {
 protected:
  // Uses repo_, which must stay declared above layout_: members are initialised in declaration
  // order.
  KnowledgeState() : layout_(knowledge_layout_at(repo_.path())) {}

  // Bypasses the writers so that damaged text reaches the disk byte for byte. The stream is a
  // temporary, closed at the end of its statement, so the content is complete before a reader
  // opens it. A later call with the same path replaces the earlier text.
  fs::path stored(const fs::path& path, const std::string& text) const {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  TempDir repo_;
  KnowledgeLayout layout_;
};

// Every field is filled so that the round trip covers all of them, and the quotes in the title
// have to be escaped in JSON.
ManifestEntry entry(std::string relative_path) {
  ManifestEntry e;
  e.title = "标题 \"q\"";
  e.page_type = "concepts";
  e.relative_path = std::move(relative_path);
  e.summary = "摘要";
  e.topics = {"t1", "t2"};
  e.links = {"l"};
  e.content_hash = std::string(64, 'a');
  e.updated_at = "2026-01-31 08:05:09 UTC";
  return e;
}

JobSnapshot job(std::string id, std::string started_at, JobStatus status) {
  JobSnapshot j;
  j.id = std::move(id);
  j.status = status;
  j.total = 5;
  j.done = 2;
  j.skipped = 1;
  j.current = "raw/sources/a.md";
  j.message = "作业已启动";
  j.started_at = std::move(started_at);
  j.updated_at = "2026-02-01 00:00:00 UTC";
  j.prompt_tokens = 1000;
  // The largest unsigned 64-bit value: passing through a signed integer or a double on the way to
  // the file and back would change it.
  j.completion_tokens = 18446744073709551615ULL;
  j.estimated_calls = 3;
  j.failed = 1;
  return j;
}

// Leaves out topics and links, which are optional. One test skips the opening brace with "+ 1" to
// put an unknown key in front.
constexpr const char* kEntryObject =
    R"({"title": "T", "page_type": "concepts", "relative_path": "wiki/concepts/T.md", "summary": "S",)"
    R"( "content_hash": "h", "updated_at": "u"})";
// Has no braces, so a test can append further keys. The token, estimate and failure counters are
// left out to show their defaults.
constexpr const char* kJobHead =
    R"("id": "ingest-1", "status": "done", "total": 1, "done": 1, "skipped": 0, "current": "",)"
    R"( "message": "已完成", "started_at": "s", "updated_at": "u")";

TEST_F(KnowledgeState, ManifestReadingSkipsABadEntryAndKeepsTheRest) {
  // Damage inside one entry costs only that entry: the mixed row has four elements, of which the
  // object with a numeric title and the bare 7 are dropped, leaving 2. Damage to the record itself
  // leaves no pages. Records and entries may also be arrays, with values given by position; an
  // entry then needs exactly eight, so six and nine are both refused.
  const struct {
    const char* name;
    std::string text;
    std::size_t pages;
  } cases[] = {
      {"empty object", "{}", 0},
      {"unrelated key only", R"({"version": 3})", 0},
      {"entry without topics and links", std::string(R"({"pages": [)") + kEntryObject + "]}", 1},
      {"entry with unknown keys", R"({"pages": [{"x": 1, )" + std::string(kEntryObject + 1) + "], \"y\": []}", 1},
      {"entry without summary",
       R"({"pages": [{"title": "T", "page_type": "c", "relative_path": "p", "content_hash": "h", "updated_at": "u"}]})",
       0},
      {"a bad entry is skipped, the good ones kept",
       std::string(R"({"pages": [)") + kEntryObject + R"(, {"title": 1}, 7, )" + kEntryObject + "]}", 2},
      {"array forms", R"([[["T", "c", "wiki/c/T.md", "S", [], ["l"], "h", "u"]]])", 1},
      {"array form too short", R"([[["T", "c", "wiki/c/T.md", "S", [], []]]])", 0},
      {"array form too long", R"([[["T", "c", "p", "S", [], [], "h", "u", "extra"]]])", 0},
      {"key repeated in an entry",
       R"({"pages": [{"title": "T", "title": "U", "page_type": "c", "relative_path": "p", "summary": "S",)"
       R"( "content_hash": "h", "updated_at": "u"}]})",
       0},
      {"wrong type for pages", R"({"pages": {}})", 0},
      {"not JSON", "{\"pages\": [", 0},
      {"empty file", "", 0},
      {"not UTF-8", std::string(R"({"pages": [], "x": ")") + "\xff\"}", 0},
  };
  for (const auto& c : cases) {
    stored(layout_.manifest_json, c.text);
    const auto manifest = read_ingest_manifest(layout_.manifest_json);
    ASSERT_TRUE(manifest) << c.name;
    EXPECT_EQ(manifest->pages.size(), c.pages) << c.name;
  }
}

TEST_F(KnowledgeState, CacheReadingKeepsTheLastOfARepeatedSource) {
  using Entries = std::map<std::string, std::string>;
  // A repeated source is accepted and its last hash wins, but repeating the "entries" key empties
  // the cache. Unlike the manifest, one bad value discards everything: the number for "b" also
  // loses the valid hash of "a".
  const struct {
    const char* name;
    std::string text;
    Entries entries;
  } cases[] = {
      {"entries",
       R"({"entries": {"raw/sources/b.md": "2", "raw/sources/a.md": "1"}})",
       {{"raw/sources/a.md", "1"}, {"raw/sources/b.md", "2"}}},
      {"repeated source", R"({"entries": {"a": "old", "b": "x", "a": "new"}})", {{"a", "new"}, {"b", "x"}}},
      {"array form with a repeated source", R"([{"a": "old", "a": "new"}])", {{"a", "new"}}},
      {"number instead of a hash", R"({"entries": {"a": "1", "b": 2}})", {}},
      {"record key repeated", R"({"entries": {"a": "1"}, "entries": {"b": "2"}})", {}},
      {"no entries key", R"({"other": {"a": "1"}})", {}},
  };
  for (const auto& c : cases) {
    stored(layout_.cache_json, c.text);
    const auto cache = read_ingest_cache(layout_.cache_json);
    ASSERT_TRUE(cache) << c.name;
    EXPECT_EQ(cache->entries, c.entries) << c.name;
  }
}

TEST_F(KnowledgeState, QueueReadingRefusesAnUnknownStatusAndDefaultsTheCounters) {
  // One bad job empties the whole queue: the first row also contains a valid ingest-1 and still
  // expects 0. In array form the first nine values are required and the trailing counters may be
  // missing, so nine values are read and eight are refused.
  const struct {
    const char* name;
    std::string text;
    std::size_t jobs;
  } cases[] = {
      {"status outside the five names",
       std::string(R"({"jobs": [{)") + kJobHead +
           R"(}, {"id": "ingest-2", "status": "paused", "total": 1,)"
           R"( "done": 1, "skipped": 0, "current": "", "message": "", "started_at": "s", "updated_at": "u"}]})",
       0},
      {"negative counter", std::string(R"({"jobs": [{)") + kJobHead + R"(, "failed": -1}]})", 0},
      {"array form with the counters left off", R"({"jobs": [["ingest-1", "failed", 1, 0, 0, "", "m", "s", "u"]]})", 1},
      {"array form missing a required value", R"({"jobs": [["ingest-1", "failed", 1, 0, 0, "", "m", "s"]]})", 0},
  };
  for (const auto& c : cases) {
    stored(layout_.queue_json, c.text);
    const auto jobs = read_ingest_queue(layout_.queue_json);
    ASSERT_TRUE(jobs) << c.name;
    EXPECT_EQ(jobs->size(), c.jobs) << c.name;
  }

  stored(layout_.queue_json, std::string(R"({"jobs": [{)") + kJobHead + "}]}");
  const auto jobs = read_ingest_queue(layout_.queue_json);
  ASSERT_TRUE(jobs);
  ASSERT_EQ(jobs->size(), 1u);
  const JobSnapshot& read = jobs->front();
  EXPECT_EQ(read.status, JobStatus::Done);
  EXPECT_EQ(read.message, "已完成");
  // None of these four keys is in the stored text, so each zero is a default.
  EXPECT_EQ(read.prompt_tokens, 0u);
  EXPECT_EQ(read.completion_tokens, 0u);
  EXPECT_EQ(read.estimated_calls, 0u);
  EXPECT_EQ(read.failed, 0u);
}

TEST_F(KnowledgeState, MissingFilesReadEmptyButUnreadableOnesAreErrors) {
  // Nothing has been written yet, so these three reads meet missing files.
  ASSERT_TRUE(read_ingest_manifest(layout_.manifest_json));
  EXPECT_TRUE(read_ingest_manifest(layout_.manifest_json)->pages.empty());
  EXPECT_TRUE(read_ingest_cache(layout_.cache_json)->entries.empty());
  EXPECT_TRUE(read_ingest_queue(layout_.queue_json)->empty());

  // A folder where the file belongs cannot be read: an input or output error, not an empty file.
  for (const fs::path& path : {layout_.manifest_json, layout_.cache_json, layout_.queue_json}) {
    fs::create_directories(path);
    const std::string expected = "内部错误：读取状态文件失败：" + path.string() + ": ";
    // Each reader is tried on each of the three paths, since the failure must not depend on which
    // record was expected there.
    const auto manifest = read_ingest_manifest(path);
    const auto cache = read_ingest_cache(path);
    const auto queue = read_ingest_queue(path);
    ASSERT_FALSE(manifest);
    ASSERT_FALSE(cache);
    ASSERT_FALSE(queue);
    EXPECT_TRUE(render_app_error(manifest.error()).starts_with(expected)) << render_app_error(manifest.error());
    EXPECT_TRUE(render_app_error(cache.error()).starts_with(expected));
    EXPECT_TRUE(render_app_error(queue.error()).starts_with(expected));
  }
}

TEST_F(KnowledgeState, EmptyRecordsAreWrittenWithTheirKeys) {
  // The state folders do not exist at this point, so the writers have to create them.
  ASSERT_TRUE(write_ingest_manifest(layout_, {}));
  ASSERT_TRUE(write_ingest_cache(layout_, {}));
  ASSERT_TRUE(write_ingest_queue(layout_, {}));
  // The comparison is exact: two spaces of indentation, no newline at the end, and the key present
  // even with nothing under it.
  EXPECT_EQ(read_text(layout_.manifest_json), "{\n  \"pages\": []\n}");
  EXPECT_EQ(read_text(layout_.cache_json), "{\n  \"entries\": {}\n}");
  EXPECT_EQ(read_text(layout_.queue_json), "{\n  \"jobs\": []\n}");
}

TEST_F(KnowledgeState, ManifestAndCacheRoundTrip) {
  const std::vector<ManifestEntry> pages = {entry("wiki/concepts/a.md"), entry("wiki/entities/b.md")};
  ASSERT_TRUE(write_ingest_manifest(layout_, pages));
  EXPECT_EQ(read_ingest_manifest(layout_.manifest_json)->pages, pages);
  // Fixes the key order and indentation up to the first topic, and shows the quotes in the title
  // escaped.
  EXPECT_TRUE(read_text(layout_.manifest_json)
                  .starts_with("{\n  \"pages\": [\n    {\n      \"title\": \"标题 \\\"q\\\"\",\n"
                               "      \"page_type\": \"concepts\",\n      \"relative_path\": \"wiki/concepts/a.md\",\n"
                               "      \"summary\": \"摘要\",\n      \"topics\": [\n        \"t1\",\n"))
      << read_text(layout_.manifest_json);

  CacheState cache;
  // Given out of order on purpose. The map sorts by byte value, so "B.md" comes before "a.md" in
  // the file.
  cache.entries = {{"raw/sources/z.md", "3"}, {"raw/sources/B.md", "2"}, {"raw/sources/a.md", "1"}};
  ASSERT_TRUE(write_ingest_cache(layout_, cache));
  EXPECT_EQ(read_text(layout_.cache_json),
            "{\n  \"entries\": {\n    \"raw/sources/B.md\": \"2\",\n    \"raw/sources/a.md\": \"1\",\n"
            "    \"raw/sources/z.md\": \"3\"\n  }\n}");
  EXPECT_EQ(read_ingest_cache(layout_.cache_json)->entries, cache.entries);
}

TEST_F(KnowledgeState, QueueIsWrittenNewestFirstAndRoundTrips) {
  // The newest start is in the middle. Written order is 02-02 first, then 09:00:00 and 08:05:09 of
  // 01-31, which gives jobs[1], jobs[2], jobs[0]; the two jobs of the same day are separated by
  // their time.
  const std::vector<JobSnapshot> jobs = {
      job("ingest-1", "2026-01-31 08:05:09 UTC", JobStatus::Interrupted),
      job("ingest-3", "2026-02-02 10:00:00 UTC", JobStatus::Running),
      job("ingest-2", "2026-01-31 09:00:00 UTC", JobStatus::Cancelled),
  };
  ASSERT_TRUE(write_ingest_queue(layout_, jobs));
  const auto read = read_ingest_queue(layout_.queue_json);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (std::vector<JobSnapshot>{jobs[1], jobs[2], jobs[0]}));
  const std::string text = read_text(layout_.queue_json);
  EXPECT_NE(text.find("      \"id\": \"ingest-3\",\n      \"status\": \"running\",\n      \"total\": 5,\n"),
            std::string::npos)
      << text;
  // The counter must appear with all its digits, and "failed" closes the object without a comma.
  EXPECT_NE(text.find("\"completion_tokens\": 18446744073709551615,\n      \"estimated_calls\": 3,\n"
                      "      \"failed\": 1\n"),
            std::string::npos)
      << text;
}

TEST_F(KnowledgeState, EveryStatusNameRoundTrips) {
  // These names are what the queue file stores. Changing one would make existing files hold an
  // unknown status, and such a file reads as an empty queue.
  const std::pair<JobStatus, std::string_view> names[] = {
      {JobStatus::Running, "running"},         {JobStatus::Done, "done"},
      {JobStatus::Cancelled, "cancelled"},     {JobStatus::Failed, "failed"},
      {JobStatus::Interrupted, "interrupted"},
  };
  for (const auto& [status, name] : names) {
    EXPECT_EQ(job_status_name(status), name);
    EXPECT_EQ(job_status_from_name(name), status);
  }
  // Names match by exact letter case; any other spelling gives no status and not a default one.
  EXPECT_EQ(job_status_from_name("Running"), std::nullopt);
}

}  // namespace
}  // namespace brenlo
