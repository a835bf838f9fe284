// The argument of run_search and the query rules. SearchQuery is what the front end sends (camelCase
// keys); normalize_search_query applies the defaults and refuses what cannot be searched.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "lib/app_error.h"
#include "lib/json.h"
#include "search/search_types.h"

namespace brenlo::search {

inline constexpr std::size_t kMaxKeywordChars = 512;
inline constexpr std::uint64_t kDefaultMaxResults = 200;
inline constexpr std::uint64_t kDefaultMaxPerFile = 20;
inline constexpr std::uint64_t kDefaultTimeoutMs = 8000;
inline constexpr std::uint64_t kDefaultMaxFileBytes = 33554432;

struct SearchQuery {
  std::string keyword;
  SearchScope scope = SearchScope::Markdown;
  std::optional<SearchField> field;
  bool case_sensitive = false;
  std::optional<std::uint64_t> max_results;
  std::optional<std::uint64_t> max_per_file;
  std::optional<std::uint64_t> timeout_ms;
  std::optional<std::uint64_t> max_file_bytes;
};

// Reads the `query` object: `keyword` (string, required), `scope` ("markdown" or "mindmap"),
// `field` (one of the five names, null = absent), `caseSensitive` (boolean), and the unsigned
// integers `maxResults`, `maxPerFile`, `timeoutMs`, `maxFileBytes` (null = absent). Other keys are
// ignored. On refusal, the reader's message.
std::expected<SearchQuery, std::string> read_search_query(const Json& value);

struct NormalizedQuery {
  std::string keyword;  // trimmed
  std::uint64_t max_results = kDefaultMaxResults;
  std::uint64_t max_per_file = kDefaultMaxPerFile;
  std::uint64_t timeout_ms = kDefaultTimeoutMs;
  std::uint64_t max_file_bytes = kDefaultMaxFileBytes;
  bool case_sensitive = false;
  SearchField field = SearchField::Line;
};

// Errors (invalid argument): "缺少搜索关键词", "搜索关键词过长（上限 512 个字符）",
// "该检索对象不支持这种检索方式：<Scope>/<Field>" (mind maps allow path and file only).
Result<NormalizedQuery> normalize_search_query(const SearchQuery& query, SearchField default_field);

}  // namespace brenlo::search
