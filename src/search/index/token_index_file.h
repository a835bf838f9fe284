// The token index in memory, and its file: a compact JSON object with the keys version (1), root,
// scope, paths (the path table: a file's index is its position; entries are never removed),
// stamps (relative path -> {size, mtime}), file_tokens (relative path -> its distinct tokens,
// sorted) and postings (token -> (file index << 32) + line, one per occurrence).
//
// A file with a stamp and no file_tokens entry was seen but could not be read (too large, not
// UTF-8): it is not read again until its stamp changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brenlo::search {

struct TokenStamp {
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;
  bool operator==(const TokenStamp&) const = default;
};

struct TokenIndexFile {
  std::uint32_t version = 1;
  std::string root;
  std::string scope;
  std::vector<std::string> paths;
  std::unordered_map<std::string, TokenStamp> stamps;
  std::unordered_map<std::string, std::vector<std::string>> file_tokens;
  std::unordered_map<std::string, std::vector<std::uint64_t>> postings;
};

std::string encode_token_index(const TokenIndexFile& index);

// Strict: valid UTF-8, one JSON value, all seven keys, none twice, every value of its type.
std::optional<TokenIndexFile> decode_token_index(std::string_view text);

}  // namespace brenlo::search
