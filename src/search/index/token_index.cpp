/*
 * Narrows a listing to the files that may hold a keyword, by way of a stored map from tokens to
 * places. One call tokenizes the keyword, loads the index under a lock, compares file stamps to
 * find changed and vanished files, applies them through the editor, saves if anything changed, and
 * then intersects the files found for each keyword token. The path table, stamps, token lists and
 * postings refer to each other, so edits to them go through the editor.
 */
#include "search/index/token_index.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/atomic_file.h"
#include "search/index/token_index_file.h"
#include "search/index/tokenizer.h"
#include "search/matcher/lines.h"
#include "search/shard/entry_builder.h"
#include "search/shard/shard_store.h"
#include "search/store_locks.h"

namespace brenlo::search {
namespace {

// Keeps a line number within the low 32 bits of a posting, so that it cannot spill into the file
// index above them.
constexpr std::uint64_t kMaxLineNumber = 4294967294ULL;
constexpr std::uint64_t kMaxIndexFileBytes = std::uint64_t(2) << 30;

std::optional<TokenStamp> token_stamp(const std::string& path) {
  const auto stamp = read_file_stamp(path);
  if (!stamp) return std::nullopt;
  return TokenStamp{stamp->size, stamp->mtime};
}

// An unreadable or undecodable file, or one written for another version, root or scope, gives an
// empty index. It holds no stamps, so the next refresh treats every listed file it can stamp as
// changed and reads it.
TokenIndexFile load_index(const std::filesystem::path& file, const std::string& root, SearchScope scope) {
  std::string text;
  if (!read_file(file, text, kMaxIndexFileBytes)) {
    if (auto index = decode_token_index(text)) {
      if (index->version == 1 && index->root == root && index->scope == scope_name(scope)) return std::move(*index);
    }
  }
  TokenIndexFile fresh;
  fresh.root = root;
  fresh.scope = std::string(scope_name(scope));
  return fresh;
}

void save_index(const std::filesystem::path& file, const TokenIndexFile& index) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return;
  (void)write_file_atomically(file, encode_token_index(index));  // a cache: failures are silent
}

class TokenIndexEditor {
 public:
  // Inverts the path table, so that a path's index is found without a scan. file_index must keep
  // both in step.
  explicit TokenIndexEditor(TokenIndexFile& index) : index_(index) {
    for (std::size_t i = 0; i < index_.paths.size(); ++i) position_.emplace(index_.paths[i], i);
  }

  // Drops the file's stamp, tokens and postings; its path-table entry stays.
  void remove_file(const std::string& key) {
    // The stamp goes before the early return below, because a file that could not be read has a
    // stamp but no tokens.
    index_.stamps.erase(key);
    const auto tokens = index_.file_tokens.find(key);
    const auto position = position_.find(key);
    if (tokens == index_.file_tokens.end() || position == position_.end()) return;
    const std::uint64_t file = position->second;
    for (const std::string& token : tokens->second) {
      const auto postings = index_.postings.find(token);
      if (postings == index_.postings.end()) continue;
      std::erase_if(postings->second, [&](std::uint64_t posting) { return (posting >> 32) == file; });
      if (postings->second.empty()) index_.postings.erase(postings);
    }
    index_.file_tokens.erase(tokens);
  }

  // Re-reads a changed file. Its tokens replace the old ones; a file that cannot be read keeps no
  // tokens (so it stays a candidate) and, unless the failure may pass, is stamped so that it is
  // not read again until it changes.
  void reindex_file(const IndexFileRecord& record) {
    // This drops the old stamp as well, so the return after a transient failure leaves the file
    // unstamped and the next refresh tries it again.
    remove_file(record.relative_path);
    const CappedRead read = read_file_capped(index_.root, record.path, kPerFileCap);
    if (read.kind == CappedRead::Kind::Transient) return;
    if (read.kind == CappedRead::Kind::Text) add_tokens(record.relative_path, read.text);
    if (const auto stamp = token_stamp(record.path)) index_.stamps.insert_or_assign(record.relative_path, *stamp);
  }

 private:
  // A path already in the table keeps its index, even when its file was removed and has come back;
  // a new path gets the next free position.
  std::uint64_t file_index(const std::string& key) {
    const auto [found, added] = position_.emplace(key, index_.paths.size());
    if (added) index_.paths.push_back(key);
    return found->second;
  }

  void add_tokens(const std::string& key, std::string_view text) {
    const std::uint64_t file = file_index(key);
    // The set gives each token once and in sorted order. remove_file later walks this list to find
    // the postings to clear, so every token posted below must be in it.
    std::set<std::string> distinct;
    const std::vector<std::string_view> lines = split_lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Lines count from 1: for file 2 and i = 4 the posting is (2 << 32) | 5 = 8589934597.
      const std::uint64_t posting = (file << 32) | std::min<std::uint64_t>(i + 1, kMaxLineNumber);
      for (std::string& token : tokenize(lines[i])) {
        // The posting must be added before the token is moved into the set on the next line.
        index_.postings[token].push_back(posting);
        distinct.insert(std::move(token));
      }
    }
    index_.file_tokens.insert_or_assign(key, std::vector<std::string>(distinct.begin(), distinct.end()));
  }

  TokenIndexFile& index_;
  std::unordered_map<std::string, std::uint64_t> position_;
};

// Brings the index in step with the listing; answers whether anything changed.
bool refresh_index(TokenIndexFile& index, const std::vector<IndexFileRecord>& listed) {
  // The keys are views into the records of `listed`, which outlive this map.
  std::unordered_map<std::string_view, TokenStamp> current;
  std::vector<const IndexFileRecord*> changed;
  for (const IndexFileRecord& record : listed) {
    const auto stamp = token_stamp(record.path);
    // A listed file without a stamp stays out of `current`, so whatever the index held for it is
    // removed like that of a deleted file.
    if (!stamp) continue;
    current.emplace(record.relative_path, *stamp);
    const auto known = index.stamps.find(record.relative_path);
    if (known == index.stamps.end() || !(known->second == *stamp)) changed.push_back(&record);
  }
  // Only files the index still knows (by their stamp) are removed, so a deletion is applied once.
  std::vector<std::string> removed;
  // The keys are copied out first, since remove_file erases from the very map walked here.
  for (const auto& [key, stamp] : index.stamps) {
    if (!current.contains(key)) removed.push_back(key);
  }
  if (changed.empty() && removed.empty()) return false;
  TokenIndexEditor editor(index);
  for (const std::string& key : removed) editor.remove_file(key);
  for (const IndexFileRecord* record : changed) editor.reindex_file(*record);
  return true;
}

// The indices of the files holding, for every keyword token, a token that contains it.
std::unordered_set<std::uint64_t> files_with_tokens(const TokenIndexFile& index,
                                                    const std::vector<std::string>& keyword_tokens) {
  std::unordered_set<std::uint64_t> result;
  bool first = true;
  for (const std::string& wanted : keyword_tokens) {
    std::unordered_set<std::uint64_t> holding;
    for (const auto& [token, postings] : index.postings) {
      // Containment rather than equality: the keyword token "not" also finds files holding "note".
      if (token.find(wanted) == std::string::npos) continue;
      for (std::uint64_t posting : postings) {
        const std::uint64_t file = posting >> 32;
        // The first keyword token admits every file found; each later one admits only files still
        // in the result. With files {1, 2} for the first and {2, 5} for the second, only 2
        // remains.
        if (first || result.contains(file)) holding.insert(file);
      }
    }
    result = std::move(holding);
    first = false;
    if (result.empty()) break;
  }
  return result;
}

}  // namespace

std::filesystem::path token_index_path(const std::filesystem::path& cache_dir, SearchScope scope) {
  return cache_dir / "brenlo-search" / ("index-v1-" + std::string(scope_name(scope)) + ".json");
}

std::vector<IndexFileRecord> load_or_build_token_index(const std::filesystem::path& cache_dir,
                                                       const std::string& root, SearchScope scope,
                                                       std::string_view keyword,
                                                       const std::vector<IndexFileRecord>& listed) {
  const std::vector<std::string> keyword_tokens = tokenize(keyword);
  if (keyword_tokens.empty()) return listed;

  // Held from loading to saving, so that two holders of the same lock cannot both start from the
  // old file and lose one another's changes.
  std::lock_guard lock(index_write_lock(IndexFiles::TokenIndex, root, scope));
  const std::filesystem::path file = token_index_path(cache_dir, scope);
  TokenIndexFile index = load_index(file, root, scope);
  if (refresh_index(index, listed)) save_index(file, index);

  const std::unordered_set<std::uint64_t> holding = files_with_tokens(index, keyword_tokens);
  // These views point into index.paths, which must not change from here on.
  std::unordered_set<std::string_view> matching;
  for (std::uint64_t file_index : holding) {
    // Postings come from a stored file, and decoding does not compare them with the path table, so
    // an index beyond its end is skipped.
    if (file_index < index.paths.size()) matching.insert(index.paths[file_index]);
  }
  std::vector<IndexFileRecord> candidates;
  for (const IndexFileRecord& record : listed) {
    // A file that was read but gave no tokens has an empty entry here, so it does not count as
    // unread and is left out.
    const bool unread = !index.file_tokens.contains(record.relative_path);
    if (unread || matching.contains(record.relative_path)) candidates.push_back(record);
  }
  return candidates;
}

}  // namespace brenlo::search
