/*
 * Feeds update_local_shards with listings built by hand and checks the entries and the report that
 * come out. A listing stands for the whole content of the root: listed files that are new or
 * changed are read, and entries missing from it are dropped. add writes a file and makes its
 * record, the update stores an entry, and entry looks it up in its shard. The tests lower the caps
 * in the store object to reach the limits with small files. An update either writes its shards at
 * once or holds them in memory for a later write.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/atomic_file.h"
#include "search/shard/local_update.h"
#include "search/store_locks.h"
#include "support/temp_dir.h"

namespace brenlo::search {
namespace {

using brenlo::testing::TempDir;

class LocalUpdate : public ::testing::Test {
 protected:
  // The relative path is also the key under which entry finds the file's entry.
  IndexFileRecord add(const std::string& relative, const std::string& content) {
    const auto path = repo.write(relative, content);
    return {path.filename().string(), path.string(), relative};
  }

  const ShardEntry* entry(const std::string& key) {
    const SharedShard shard = get_shard(store, shard_for_key(key));
    if (!shard || !shard->files.contains(key)) return nullptr;
    // The pointer returned below points into this shard. Keeping the shard in held makes it stay
    // valid until the test ends, even after a later update has put another shard in its place.
    held.push_back(shard);
    return &shard->files.at(key);
  }

  // The order of these members matters: store is initialised from repo.path().
  TempDir repo;
  ShardStore store = open_shard_store(repo.path().string(), SearchScope::Markdown);
  std::vector<SharedShard> held;
};

TEST_F(LocalUpdate, IndexesStaleFilesAndDropsUnlistedOnes) {
  std::vector<IndexFileRecord> listing = {add("a.md", "# A\nalpha\n"), add("b.md", "beta\n"), add("e.md", "")};
  IndexUpdateReport report = *update_local_shards(store, listing);
  EXPECT_EQ(report.stale, 3u);
  EXPECT_EQ(report.indexed, 3u);
  EXPECT_EQ(report.failed, 0u);
  EXPECT_TRUE(stale_local_entries(store, listing).empty());
  EXPECT_EQ(entry("a.md")->text, "# A\nalpha");
  // An empty file is still a full entry with a hash, not one left without.
  EXPECT_EQ(*entry("e.md")->hash, 0xcbf29ce484222325ULL);

  // Nothing stale: nothing written.
  report = *update_local_shards(store, listing);
  EXPECT_EQ(report.stale, 0u);
  EXPECT_EQ(report.shards_written, 0u);

  // Leaving a file out of the listing is enough to drop its entry; the file itself is still on
  // disk.
  listing.pop_back();
  report = *update_local_shards(store, listing);
  EXPECT_EQ(entry("e.md"), nullptr);
  EXPECT_EQ(shard_store_stats(store).entries, 2u);

  // A file removed while another changed: one update indexes the change and drops the other.
  listing = {add("a.md", "# A\nalpha changed\n")};
  report = *update_local_shards(store, listing);
  // Only a.md counts as stale: the dropped entry of b.md is not part of that number.
  EXPECT_EQ(report.stale, 1u);
  EXPECT_EQ(entry("b.md"), nullptr);
  EXPECT_EQ(entry("a.md")->text, "# A\nalpha changed");
  EXPECT_EQ(shard_store_stats(store).entries, 1u);

  // An empty listing empties the store; it is not taken as "nothing to do".
  report = *update_local_shards(store, {});
  EXPECT_EQ(shard_store_stats(store).entries, 0u);
}

TEST_F(LocalUpdate, ANoteSwappedForALinkAfterTheListingIsNotReadThroughIt) {
  TempDir outside;
  outside.write("note.md", "classified\n");
  const IndexFileRecord note = add("sub/note.md", "mine\n");
  const IndexFileRecord other = add("other.md", "mine\n");
  // The note itself, and a folder on the way to another one, become links out of the root.
  std::filesystem::remove(other.path);
  std::filesystem::create_symlink(outside / "note.md", other.path);
  std::filesystem::remove_all(repo.path() / "sub");
  std::filesystem::create_symlink(outside.path(), repo.path() / "sub");
  update_local_shards(store, {note, other});
  // outside has a note.md, so both paths lead to a readable file and following either link would
  // bring in "classified". The refusal is kept as an entry without text, so the notes are not
  // simply missing.
  for (const std::string key : {"sub/note.md", "other.md"}) {
    ASSERT_NE(entry(key), nullptr) << key;
    EXPECT_TRUE(entry(key)->skipped) << key;
    EXPECT_EQ(entry(key)->placeholder, SkipKind::Permanent) << key;
    EXPECT_TRUE(entry(key)->text.empty()) << key;
  }
}

TEST_F(LocalUpdate, UnreadableAndOversizedFilesBecomeSkippedEntries) {
  const IndexFileRecord bad = add("bad.md", "not \xff utf-8");
  const IndexFileRecord big = add("big.md", "");
  // truncate makes the file one byte larger than the cap without writing its content.
  ASSERT_EQ(::truncate(big.path.c_str(), static_cast<off_t>(kPerFileCap + 1)), 0);
  const IndexFileRecord gone{"gone.md", (repo.path() / "gone.md").string(), "gone.md"};
  const IndexUpdateReport report = *update_local_shards(store, {bad, big, gone});
  // A skipped file counts as indexed, since it has an entry, and not as failed.
  EXPECT_EQ(report.indexed, 3u);
  EXPECT_EQ(entry("bad.md")->placeholder, SkipKind::Permanent);
  EXPECT_EQ(entry("gone.md")->placeholder, SkipKind::Permanent);
  const ShardEntry& oversized = *entry("big.md");
  EXPECT_TRUE(oversized.skipped);
  EXPECT_EQ(oversized.placeholder, SkipKind::SizeLimit);
  EXPECT_EQ(oversized.reason, "超过单文件体积门槛");
  EXPECT_EQ(oversized.limit_bytes, kPerFileCap);
  EXPECT_EQ(oversized.size, kPerFileCap + 1);
  EXPECT_EQ(oversized.line_count, 0u);
  // Permanent and size-limit skips are not retried while the file keeps its size (or stays away).
  EXPECT_TRUE(stale_local_entries(store, {bad, big, gone}).empty());
  repo.write("gone.md", "back");
  // The result holds positions in the listing: 2 is gone.md, whose entry recorded a missing file.
  // The other two still have the size they were skipped with.
  EXPECT_EQ(stale_local_entries(store, {bad, big, gone}), std::vector<std::size_t>{2});
}

TEST_F(LocalUpdate, AnEntryTooLargeForAnyShardIsASizeLimitSkipAndTheOthersAreKept) {
  store.max_shard_bytes = 4000;
  const IndexFileRecord small = add("small.md", "small\n");
  const IndexFileRecord large = add("large.md", std::string(5000, 'x') + "\n");
  const IndexUpdateReport report = *update_local_shards(store, {small, large});
  EXPECT_EQ(report.failed, 0u);
  EXPECT_EQ(entry("small.md")->text, "small");
  EXPECT_EQ(entry("large.md")->placeholder, SkipKind::SizeLimit);

  // Entries that fit alone but not together: the largest new one gives way.
  store.max_shard_bytes = 3000;
  std::vector<IndexFileRecord> crowded;
  for (int i = 0; crowded.size() < 3; ++i) {
    const std::string key = "c" + std::to_string(i) + ".md";
    // Three notes of 900, 1000 and 1100 bytes in one shard: the text alone is 3000 bytes, so the
    // JSON around it pushes the shard over the cap. Without the largest, 1900 bytes and their JSON
    // fit.
    if (shard_for_key(key) == 5) crowded.push_back(add(key, std::string(900 + crowded.size() * 100, 'y')));
  }
  const IndexUpdateReport crowded_report = *update_local_shards(store, crowded);
  EXPECT_TRUE(crowded_report.capacity_reached);
  EXPECT_EQ(crowded_report.failed, 0u);
  EXPECT_FALSE(entry(crowded[0].relative_path)->skipped);
  EXPECT_TRUE(entry(crowded[2].relative_path)->skipped);
}

TEST_F(LocalUpdate, HeldShardsAnswerAtOnceAndAreWrittenLaterWithTheirExactSize) {
  // Three keys of one shard.
  std::vector<std::string> keys;
  for (int i = 0; keys.size() < 3; ++i) {
    if (const std::string key = "h" + std::to_string(i) + ".md"; shard_for_key(key) == 9) keys.push_back(key);
  }
  const std::filesystem::path file = shard_file_path(store, 9);
  // The size kept beside a held shard must equal that of its real encoding, as the choice between
  // holding and writing at once depends on it. A failed ASSERT leaves only this lambda, not the
  // test.
  const auto expect_exact_size = [&](const char* step) {
    const ShardVersion version = get_shard_version(store, 9);
    ASSERT_TRUE(version.shard && version.encoded_bytes) << step;
    EXPECT_EQ(*version.encoded_bytes, encode_shard(*version.shard).size()) << step;
  };

  // A shard with no file yet, then changes to one that was written: each is held, not written.
  // (The maintenance thread may write them meanwhile: only this update's report is checked.)
  std::vector<IndexFileRecord> listing = {add(keys[0], "# One\n\"quoted\" \\ \x01\n")};
  IndexUpdateReport report = *update_local_shards(store, listing, UpdateWait::Wait, nullptr, ShardWriting::Held);
  EXPECT_EQ(report.shards_held, 1u);
  EXPECT_EQ(report.shards_written, 0u);
  EXPECT_EQ(entry(keys[0])->text, "# One\n\"quoted\" \\ \x01");
  expect_exact_size("new shard");
  write_held_shards();
  ASSERT_TRUE(std::filesystem::exists(file));
  // Writing ends the held state but keeps the shard in the cache.
  EXPECT_FALSE(get_shard_version(store, 9).held);

  listing = {add(keys[0], "changed\n"), add(keys[1], "added\n")};
  update_local_shards(store, listing, UpdateWait::Wait, nullptr, ShardWriting::Held);
  expect_exact_size("entries replaced and added");
  // This one update drops two entries of the shard and adds a third with multi-byte text, so bytes
  // are both taken off and added to the kept size.
  listing = {add(keys[2], "## 标题\n第三\n" + std::string(2000, 'z') + "\n")};
  update_local_shards(store, listing, UpdateWait::Wait, nullptr, ShardWriting::Held);
  expect_exact_size("entries dropped");
  EXPECT_EQ(entry(keys[0]), nullptr);
  write_held_shards();
  std::string text;
  ASSERT_FALSE(read_file(file, text));
  EXPECT_EQ(text, encode_shard(*get_shard(store, 9)));

  // A change that would not fit the file is written at once, where the largest new entry gives way
  // (it fits a shard alone, so it is read).
  store.max_shard_bytes = text.size() + 500;
  listing.push_back(add(keys[0], std::string(1000, 'x')));
  report = *update_local_shards(store, listing, UpdateWait::Wait, nullptr, ShardWriting::Held);
  EXPECT_EQ(report.shards_held, 0u);
  EXPECT_EQ(report.shards_written, 1u);
  EXPECT_TRUE(entry(keys[0])->skipped);
}

TEST_F(LocalUpdate, HeldShardsCountTowardTheStoreCapBeforeTheyAreWritten) {
  store.max_store_bytes = 2000;
  // Together the notes have 3000 bytes of text for a store of 2000. The update that holds them
  // must report this itself; a sum over the files on disk could miss shards not written yet.
  std::vector<IndexFileRecord> listing = {add("a.md", std::string(1500, 'a')), add("b.md", std::string(1500, 'b'))};
  IndexUpdateReport report = *update_local_shards(store, listing, UpdateWait::Wait, nullptr, ShardWriting::Held);
  EXPECT_GT(report.shards_held, 0u);
  EXPECT_TRUE(report.capacity_reached);

  // The full store takes no further file, whether or not the held shards were written meanwhile.
  listing.push_back(add("c.md", "c\n"));
  report = *update_local_shards(store, listing, UpdateWait::Wait, nullptr, ShardWriting::Held);
  EXPECT_TRUE(report.capacity_reached);
  // A note refused for the store cap counts as failed and gets no entry, whereas one too large for
  // its shard gets a skipped entry.
  EXPECT_EQ(report.failed, 1u);
  EXPECT_EQ(entry("c.md"), nullptr);
}

TEST_F(LocalUpdate, ASearchDoesNotWaitForAnUpdateInProgress) {
  const std::vector<IndexFileRecord> listing = {add("a.md", "a\n")};
  std::lock_guard busy(index_write_lock(IndexFiles::Shards, store.root, store.scope));
  // This thread holds the write lock itself, so an update that waited would not return. The empty
  // optional tells "not run" apart from a report whose counts are zero.
  EXPECT_FALSE(update_local_shards(store, listing, UpdateWait::SkipWhenBusy).has_value());
}

}  // namespace
}  // namespace brenlo::search
