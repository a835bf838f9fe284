/*
 * Checks how search text becomes shard files and how those files are saved, cached and judged
 * stale. Entries are built from text in memory, gathered in a ShardFile, then encoded to JSON and
 * decoded again, or passed to save_shard and read back through get_shard on a store in a temporary
 * folder. Expected bytes, hashes and sizes are spelled out or recomputed independently, so a
 * change to the stored format shows up here. The freshness cases work on an entry alone, with a
 * given clock value and no file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>

#include "platform/atomic_file.h"
#include "search/matcher/lines.h"
#include "search/shard/entry_builder.h"
#include "search/shard/shard_format.h"
#include "search/shard/shard_store.h"
#include "search/shard/text_arena.h"
#include "support/temp_dir.h"

namespace brenlo::search {
namespace {

using brenlo::testing::TempDir;

// The key doubles as name and relative path, and the modification time is fixed at 7, so an
// expected JSON text can be written down in full. The size is that of the text as given, before
// line endings are normalised.
ShardEntry indexed(const std::string& key, std::string_view text) {
  return build_indexed_entry({key, "/r/" + key, key}, std::string(text), text.size(), 7);
}

// read_file returns an error, so a false result means success. A failed read is reported but does
// not stop the test.
std::string read_all(const std::filesystem::path& path) {
  std::string text;
  EXPECT_FALSE(read_file(path, text));
  return text;
}

// Puts a hand-made file where the store looks for one, creating the shard folder first because
// nothing may have been saved yet. The stream is a temporary, so the file is flushed and closed
// before the function returns.
void write_text(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ShardFormat, KeysLandInTheirShardsAndFilesAreNamedByNumber) {
  // The shard number is the low six bits of the key's FNV-1a hash. The empty key gives the
  // untouched starting value, which ends in hex 25, hence 37. These numbers decide which file on
  // disk holds a key, so a different hash would look for existing entries in the wrong shards.
  EXPECT_EQ(shard_for_key(""), 37u);
  EXPECT_EQ(shard_for_key("abc"), 11u);
  EXPECT_EQ(shard_for_key("README.md"), 34u);
  EXPECT_EQ(shard_for_key("docs/guide.md"), 16u);
  for (const char* key : {"", "abc", "README.md", "docs/guide.md", "中文/笔记.md"}) {
    EXPECT_EQ(shard_for_key(key), fnv1a64(key) & 63) << key;
  }
  // Numbers below ten are padded to two digits.
  EXPECT_EQ(shard_file_name(7), "shard-07.json");
  EXPECT_EQ(shard_file_name(63), "shard-63.json");
  EXPECT_EQ(shard_dir_for("/r", SearchScope::Mindmap), std::filesystem::path("/r/.cache/brenlo-search/shards/mindmap"));
}

TEST(ShardFormat, EntriesSplitLinesAndRecordHeadingChains) {
  // The carriage return goes with its line feed, and the final line feed ends line two without
  // starting a third. The stored text therefore has one line feed fewer than it has lines.
  const ShardEntry crlf = indexed("a.md", "a\r\nb\n");
  EXPECT_EQ(crlf.line_count, 2u);
  EXPECT_EQ(crlf.text, "a\nb");
  // An empty text has no lines, whereas a lone line feed makes one empty line. Both store an empty
  // text, so the line count is what tells them apart.
  EXPECT_EQ(indexed("e.md", "").line_count, 0u);
  // With no bytes to mix in, the hash stays at the FNV-1a starting value. It is present all the
  // same, unlike the missing hash of a skipped entry.
  EXPECT_EQ(*indexed("e.md", "").hash, 0xcbf29ce484222325ULL);
  // A text without "\r" is kept as read; every text must still give its lines joined by "\n".
  for (const std::string_view text : {"\n\n\n", "a\n\nb", "a\n\n", "\n", "x", "a\rb\n", "a\r\n\r\n", "\r",
                                      "thirty-three bytes\nin two lines\n", "seventeen bytes!\r\nafter a CR LF\r\n"}) {
    const std::vector<std::string_view> lines = split_lines(text);
    // Joined by hand from split_lines, so the expected text does not come from the entry builder
    // itself.
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i > 0 ? "\n" : "") + std::string(lines[i]);
    const ShardEntry entry = indexed("t.md", text);
    EXPECT_EQ(entry.text, joined) << text;
    EXPECT_EQ(entry.line_count, lines.size()) << text;
    // The hash covers the bytes as read, not the normalised text, so two files that differ only in
    // line endings keep different hashes.
    EXPECT_EQ(*entry.hash, fnv1a64(text)) << text;
    // Read into a worker's buffer and kept in its arena, the text makes the same entry.
    TextArena arena;
    const ShardEntry kept = build_indexed_entry({"t.md", "/r/t.md", "t.md"}, text, arena, text.size(), 7);
    EXPECT_EQ(kept.text, joined) << text;
    EXPECT_EQ(kept.line_count, entry.line_count) << text;
    EXPECT_EQ(kept.hash, entry.hash) << text;
  }

  // A heading closes those of its own or a deeper level: "## C" drops the level three "B" but
  // stays under "A". Seven number signs are too many for a heading, and "# " without a title gives
  // no record, which leaves three out of five lines.
  const std::vector<HeadingRecord> headings = entry_headings(indexed("h.md", "# A\n### B\n## C\n####### no\n# \n"));
  ASSERT_EQ(headings.size(), 3u);
  EXPECT_EQ(headings[1].chain, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(headings[2].chain, (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(headings[2].line, 3u);
  // Only a "#" that starts a line begins a heading, the last line's included.
  const std::vector<HeadingRecord> among_tags = entry_headings(indexed("t.md", "x #tag\n#A #b\n #no\n\n## B"));
  // "#A #b" counts although no space follows the sign, and its second "#b" stays part of the
  // title. "x #tag" and the indented " #no" give nothing.
  ASSERT_EQ(among_tags.size(), 2u);
  EXPECT_EQ(among_tags[0].line, 2u);
  EXPECT_EQ(among_tags[0].chain, (std::vector<std::string>{"A #b"}));
  EXPECT_EQ(among_tags[1].line, 5u);
  EXPECT_EQ(among_tags[1].chain, (std::vector<std::string>{"A #b", "B"}));
}

// encoded_shard_size must predict the exact byte count of encode_shard, or a size limit checked
// against it would be off. The texts mix what makes JSON longer than its source: escapes, control
// characters, multi-byte characters, headings and line numbers of one to three digits.
TEST(ShardFormat, MeasuredSizesEqualTheWrittenJson) {
  std::string many_lines;
  // Each seventh line, from the first on, is a heading; the others hold a quote that must be
  // escaped.
  for (int i = 0; i < 120; ++i) many_lines += (i % 7 == 0 ? "## h" : "line \"") + std::to_string(i) + "\n";
  std::string escapes_across_blocks(40, 'a');
  // The special characters fall at offsets 53, 67, 81 and so on, 14 apart, so each sits at a
  // different place relative to a 16-byte boundary than the one before it.
  for (const char c : {'\x01', '\t', '"', '\\', '\b', '\x1f', '\x7f', '\n', '\f'}) escapes_across_blocks += std::string(13, 'b') + c;
  const std::vector<std::string> texts = {"",          "\n",         "a",       "\n\n\n",   "a\r\nb\n",
                                          "中文\n# 标题\n", "x\n\x01\n\n", many_lines, escapes_across_blocks};
  ShardFile shard;
  shard.root = "/r";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string key = "k" + std::to_string(i) + ".md";
    shard.files.emplace(key, indexed(key, texts[i]));
  }
  // Entries a shard file may hold but a build never makes: line feeds inside a line's text, and
  // more lines than the text has line feeds.
  ShardEntry feeds_inside = indexed("f.md", "a\nb\nc\n");
  // The text "a\nb\nc" has three lines, but the entry now claims two, so one line feed has to be
  // written as an escape within a line's text.
  feeds_inside.line_count = 2;
  // The size measured while building belongs to the old line count and has to be dropped once the
  // entry is altered by hand.
  feeds_inside.measured_json.reset();
  shard.files.emplace("f.md", feeds_inside);
  ShardEntry short_text = indexed("s.md", "a\n# b");
  // Eleven lines are claimed for a text of two, so lines without text have to be counted, the last
  // with two-digit numbers.
  short_text.line_count = 11;
  short_text.measured_json.reset();
  shard.files.emplace("s.md", short_text);
  // Measured as built (from the scan of the text read) and measured again later alike.
  for (const auto& [key, entry] : shard.files) {
    // Each entry is measured in a shard of its own, so a mismatch names the text that caused it.
    ShardFile alone = shard;
    alone.files = {{key, entry}};
    EXPECT_EQ(encoded_shard_size(alone), encode_shard(alone).size()) << key;
    // Without the stored figure the size has to be worked out from the entry's text again, and
    // must come out the same.
    alone.files.at(key).measured_json.reset();
    EXPECT_EQ(encoded_shard_size(alone), encode_shard(alone).size()) << key;
  }
  // With all entries together the separators between them count as well.
  EXPECT_EQ(encoded_shard_size(shard), encode_shard(shard).size());
}

TEST(TextArena, KeptTextsStayWholeAfterTheArenaIsGone) {
  // Enough text to pass from ordinary allocations to blocks, texts that do not fit in what is left
  // of a block, one larger than half a block, and empty ones.
  std::vector<std::string> texts;
  // A fixed seed gives the same sequence of sizes on each run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  for (std::size_t total = 0; total < (std::size_t{6} << 20);) {
    seed = seed * 1103515245 + 12345;
    const std::size_t size = (seed >> 8) % 60000;
    // The running number at the end makes each text distinct, so a kept text that points at
    // another one's bytes cannot pass unnoticed.
    texts.push_back(std::string(size, static_cast<char>('a' + texts.size() % 26)) + std::to_string(texts.size()));
    total += size;
    if (texts.size() == 200) texts.push_back(std::string(1500000, 'L'));
    if (texts.size() % 50 == 0) texts.emplace_back();
  }
  std::vector<SharedText> kept;
  {
    // The arena is destroyed before anything is compared, so the kept texts have to hold on to
    // their memory themselves.
    TextArena arena;
    for (const std::string& text : texts) kept.push_back(arena.keep(text));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_TRUE(kept[i] == texts[i]) << i;
}

TEST(ShardFormat, WritesCompactJsonInKeyOrder) {
  ShardFile shard;
  shard.root = "/r";
  shard.scope = "markdown";
  shard.id = 34;
  // The text is 10 bytes long: four for "# T" and its line feed, six for the second line. That is
  // the size expected below.
  shard.files.emplace("README.md", indexed("README.md", "# T\nx \"q\"\n"));
  const std::string text = encode_shard(shard);
  EXPECT_EQ(text,
            R"({"version":1,"root":"/r","scope":"markdown","id":34,"files":{"README.md":{"path":"/r/README.md",)"
            R"("name":"README.md","relative_path":"README.md","size":10,"mtime":7,"hash":)" +
                std::to_string(fnv1a64("# T\nx \"q\"\n")) +
                R"(,"skipped":false,"limit_bytes":0,"placeholder":"size_limit","attempted_at":0,"reason":"",)"
                R"("lines":[{"line":1,"text":"# T"},{"line":2,"text":"x \"q\""}],)"
                R"("headings":[{"line":1,"chain":["T"]}]}}})");
  // The headings are not held in memory; a shard read back is written as it was.
  const auto read_back = decode_shard(text);
  ASSERT_TRUE(read_back);
  EXPECT_EQ(encode_shard(*read_back), text);

  shard.files.clear();
  // The size of 40000000 is above the limit of 33554432 bytes, 32 MiB, that the entry records. A
  // skipped entry has a null hash and empty lines and headings, but keeps its key in the shard.
  shard.files.emplace("big.md", build_skipped_entry({"big.md", "/r/big.md", "big.md"}, 40000000, 9,
                                                    SkipKind::SizeLimit, std::string(kSizeLimitReason)));
  const std::string skipped = encode_shard(shard);
  EXPECT_NE(skipped.find(R"("hash":null,"skipped":true,"limit_bytes":33554432,"placeholder":"size_limit")"),
            std::string::npos);
  EXPECT_NE(skipped.find(R"("reason":"超过单文件体积门槛","lines":[],"headings":[])"), std::string::npos);
  const auto back = decode_shard(skipped);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->files.at("big.md").skipped);
}

TEST(ShardFormat, ReaderIsStrictButIgnoresUnknownKeys) {
  const std::string head = R"({"version":1,"root":"/r","scope":"markdown","id":0,"files":{)";
  // The fewest fields an entry may have. The fields left out here are optional and take the
  // defaults checked further down.
  const std::string minimal = R"("a":{"path":"/r/a","name":"a","relative_path":"a","size":1,"mtime":2,"lines":[],"headings":[]})";
  struct Case {
    std::string text;
    bool accepted;
  };
  // Unknown keys are passed over, at the top and inside an entry, and an entry may also be an
  // array of its fields in order. Refused are trailing text, a cut-off file, a size that is
  // negative, fractional or quoted, a repeated or missing field, an unknown placeholder, a lone
  // surrogate, and a line number of 4294967296, one past what 32 bits hold.
  const Case cases[] = {
      {head + minimal + "}}", true},
      {head + minimal + "}, \"extra\": [1, {\"x\": null}]}\n", true},
      {head + R"("a":{"path":"/r/a","name":"a","relative_path":"a","size":1,"mtime":2,"lines":[],"headings":[],"more":1.5}}})", true},
      {head + R"("a":["/r/a","a","a",1,2,null,false,0,"permanent",0,"",[[1,"x"]],[]]}})", true},
      {head + minimal + "}} x", false},
      {head + minimal + "}", false},
      {head + R"("a":{"path":"/r/a","name":"a","relative_path":"a","size":-1,"mtime":2,"lines":[],"headings":[]}}})", false},
      {head + R"("a":{"path":"/r/a","name":"a","relative_path":"a","size":1.0,"mtime":2,"lines":[],"headings":[]}}})", false},
      {head + R"("a":{"path":"/r/a","name":"a","relative_path":"a","size":"1","mtime":2,"lines":[],"headings":[]}}})", false},
      {head + R"("a":{"path":"/r/a","name":"a","relative_path":"a","size":1,"size":1,"mtime":2,"lines":[],"headings":[]}}})", false},
      {head + R"("a":{"path":"/r/a","name":"a","relative_path":"a","size":1,"mtime":2,"lines":[]}}})", false},
      {head + R"("a":{"path":"/r/a","name":"a","relative_path":"a","size":1,"mtime":2,"placeholder":"other","lines":[],"headings":[]}}})", false},
      {head + R"("a":{"path":"/r/a","name":"a","relative_path":"a","size":1,"mtime":2,"lines":[{"line":4294967296,"text":""}],"headings":[]}}})", false},
      {head + R"("a":{"path":"/r/a\ud800","name":"a","relative_path":"a","size":1,"mtime":2,"lines":[],"headings":[]}}})", false},
      {R"({"version":1,"root":"/r","scope":"markdown","files":{}})", false},
      {std::string(R"({"version":1,"root":"/r\xff","scope":"markdown","id":0,"files":{}})"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_shard(c.text).has_value(), c.accepted) << c.text;

  const auto defaults = decode_shard(head + minimal + "}}");
  const ShardEntry& entry = defaults->files.at("a");
  EXPECT_FALSE(entry.skipped);
  EXPECT_FALSE(entry.hash.has_value());
  EXPECT_EQ(entry.placeholder, SkipKind::SizeLimit);
  EXPECT_EQ(entry.line_count, 0u);

  // A file key may appear twice, although a field repeated within one entry is refused.
  const auto unordered = decode_shard(
      head + R"("a":{"path":"/r/a","name":"a","relative_path":"a","size":1,"mtime":2,"lines":[{"line":3,"text":"c"},)"
             R"({"line":1,"text":"a"},{"text":"b","line":2}],"headings":[]},"a":{"path":"/r/b","name":"b","relative_path":"b",)"
             R"("size":1,"mtime":2,"lines":[],"headings":[]}}})");
  ASSERT_TRUE(unordered);
  EXPECT_EQ(unordered->files.at("a").path, "/r/b");  // the later of two members wins
  // Lines stored as 3, 1, 2 are put in order by their number, and the fields of a line may come in
  // either order.
  const auto ordered = decode_shard(
      head + R"("a":{"path":"/r/a","name":"a","relative_path":"a","size":1,"mtime":2,"lines":[{"line":3,"text":"c"},)"
             R"({"line":1,"text":"a"},{"text":"b","line":2}],"headings":[]}}})");
  EXPECT_EQ(ordered->files.at("a").text, "a\nb\nc");
}

TEST(ShardStore, SavedShardsAreCachedUntilTheirFileChanges) {
  TempDir dir;
  const ShardStore store = open_shard_store(dir.path().string(), SearchScope::Markdown);
  // A shard that was never saved is a null pointer, which callers must check for.
  EXPECT_EQ(get_shard(store, 3), nullptr);
  EXPECT_EQ(shard_store_stats(store).shard_files, 0u);

  ShardFile shard = new_shard(store, 34);
  shard.files.emplace("README.md", indexed("README.md", "hello\n"));
  ASSERT_EQ(save_shard(store, std::move(shard)), ShardSaveResult::Saved);
  const std::filesystem::path file = shard_file_path(store, 34);
  EXPECT_TRUE(std::filesystem::exists(file));
  // The file is compact JSON; neither the folder's path nor the entry may contain a space for this
  // check to hold.
  EXPECT_EQ(read_all(file).find(' '), std::string::npos);
  const SharedShard first = get_shard(store, 34);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(get_shard(store, 34), first);  // answered from the cache

  // Same size, new time: read again.
  struct timeval times[2] = {{1000000, 0}, {1000000, 0}};
  // The file's bytes stay the same, so the modification time alone has to invalidate the cached
  // shard.
  ASSERT_EQ(::utimes(file.c_str(), times), 0);
  const SharedShard reloaded = get_shard(store, 34);
  ASSERT_NE(reloaded, nullptr);
  // The first shard is still held here, so its address cannot be reused and unequal pointers prove
  // a new object.
  EXPECT_NE(reloaded, first);
  EXPECT_EQ(reloaded->files.at("README.md").text, "hello");

  // A shard of another root, or with another number, is no shard but still counts as a file.
  write_text(shard_file_path(store, 6), R"({"version":1,"root":")" + store.root + R"(","scope":"markdown","id":5,"files":{}})");
  write_text(shard_file_path(store, 7), R"({"version":1,"root":")" + store.root + R"(/","scope":"markdown","id":7,"files":{}})");
  write_text(shard_file_path(store, 8), R"({"version":2,"root":")" + store.root + R"(","scope":"markdown","id":8,"files":{}})");
  for (unsigned n : {6u, 7u, 8u}) EXPECT_EQ(get_shard(store, n), nullptr) << n;
  const ShardStoreStats stats = shard_store_stats(store);
  // Four files are shard 34 and the three refused ones; the single entry is README.md in shard 34.
  EXPECT_EQ(stats.shard_files, 4u);
  EXPECT_EQ(stats.entries, 1u);
}

TEST(ShardStore, AShardOverItsLimitIsNotWritten) {
  TempDir dir;
  ShardStore store = open_shard_store(dir.path().string(), SearchScope::Markdown);
  ShardFile shard = new_shard(store, 1);
  shard.files.emplace("a", indexed("a", "some text"));
  // The limit equals the encoded size exactly, and the save must still succeed: a shard is too
  // large only above the limit.
  store.max_shard_bytes = encode_shard(shard).size();
  ShardFile copy = shard;
  ASSERT_EQ(save_shard(store, std::move(copy)), ShardSaveResult::Saved);
  const std::string before = read_all(shard_file_path(store, 1));
  // One more character puts the shard one byte over.
  shard.files.at("a").text = std::string(shard.files.at("a").text) + "!";
  EXPECT_EQ(save_shard(store, std::move(shard)), ShardSaveResult::TooLarge);
  EXPECT_FALSE(shard.files.empty());  // left to the caller
  // A refused save leaves both the file and what get_shard answers as they were.
  EXPECT_EQ(read_all(shard_file_path(store, 1)), before);
  EXPECT_EQ(get_shard(store, 1)->files.at("a").text, "some text");
}

// An indexed entry is fresh while size and time match; a time of zero or none is unknown, leaving
// the size to decide. A permanent skip ignores the time and holds even without a stamp. A size
// skip must have been made under the current cap. A transient skip lasts less than 300 after its
// attempt: 299 is fresh, 300 is not, and an attempt in the future is stale.
TEST(ShardStore, FreshnessRule) {
  ShardEntry entry = indexed("a", "x");
  entry.size = 10;
  entry.mtime = 500;
  const std::uint64_t now = 10000;
  struct Case {
    SkipKind kind;
    bool skipped;
    std::optional<EntryStamp> stamp;
    std::uint64_t attempted_at;
    std::uint64_t limit_bytes;
    bool fresh;
  };
  const Case cases[] = {
      {SkipKind::SizeLimit, false, EntryStamp{10, 500}, 0, 0, true},
      {SkipKind::SizeLimit, false, EntryStamp{10, 501}, 0, 0, false},
      {SkipKind::SizeLimit, false, EntryStamp{10, 0}, 0, 0, true},
      {SkipKind::SizeLimit, false, EntryStamp{10, std::nullopt}, 0, 0, true},
      {SkipKind::SizeLimit, false, EntryStamp{11, 500}, 0, 0, false},
      {SkipKind::SizeLimit, false, std::nullopt, 0, 0, false},
      {SkipKind::Permanent, true, std::nullopt, 0, kPerFileCap, true},
      {SkipKind::Permanent, true, EntryStamp{10, 999}, 0, kPerFileCap, true},
      {SkipKind::Permanent, true, EntryStamp{12, 500}, 0, kPerFileCap, false},
      {SkipKind::SizeLimit, true, EntryStamp{10, 500}, 0, kPerFileCap, true},
      {SkipKind::SizeLimit, true, EntryStamp{10, 500}, 0, 0, false},
      {SkipKind::Transient, true, EntryStamp{10, 500}, now - 299, kPerFileCap, true},
      {SkipKind::Transient, true, EntryStamp{10, 500}, now - 300, kPerFileCap, false},
      {SkipKind::Transient, true, EntryStamp{10, 500}, now + 1, kPerFileCap, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    entry.placeholder = c.kind;
    entry.skipped = c.skipped;
    entry.attempted_at = c.attempted_at;
    entry.limit_bytes = c.limit_bytes;
    EXPECT_EQ(entry_is_fresh(entry, c.stamp, now), c.fresh) << "case " << i;
  }
}

}  // namespace
}  // namespace brenlo::search
