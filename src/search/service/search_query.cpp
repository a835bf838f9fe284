/*
 * Turns the query JSON into a query that can be run, in two steps. read_search_query checks types
 * and names and leaves absent options empty; normalize_search_query then trims the keyword, fills
 * in the defaults and refuses combinations that the scope does not support. The first problem
 * found ends either step, so one message is returned even when several keys are wrong.
 */
#include "search/service/search_query.h"

#include "lib/text.h"

namespace brenlo::search {
namespace {

using ReadError = std::unexpected<std::string>;

ReadError wrong_type(std::string_view key, std::string_view expected) {
  return ReadError("invalid type for `" + std::string(key) + "`: expected " + std::string(expected));
}

// The outer expected carries a type error, the inner optional an absent or null value. For
// example, 7 gives 7 and null gives an empty optional, while -1, 2.5 and "7" are refused.
std::expected<std::optional<std::uint64_t>, std::string> read_count(const Json& query, std::string_view key) {
  const auto found = query.find(key);
  if (found == query.end() || found->is_null()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  // A non-negative number may be stored as a signed integer, so it is accepted here after the sign
  // check that makes the cast lossless.
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  }
  return wrong_type(key, "an unsigned integer");
}

// Compares with field_name, which also writes the field of the answer, so a name is spelled the
// same in both directions. The match is exact, and a field missing from this list is refused as
// unknown.
std::optional<SearchField> field_from_name(std::string_view name) {
  for (SearchField field : {SearchField::Path, SearchField::File, SearchField::Tag, SearchField::Line,
                            SearchField::Section}) {
    if (field_name(field) == name) return field;
  }
  return std::nullopt;
}

}  // namespace

std::expected<SearchQuery, std::string> read_search_query(const Json& value) {
  if (!value.is_object()) return ReadError("invalid type for `query`: expected an object");
  SearchQuery query;
  const auto keyword = value.find("keyword");
  if (keyword == value.end()) return ReadError("missing field `keyword`");
  if (!keyword->is_string()) return wrong_type("keyword", "a string");
  query.keyword = keyword->get<std::string>();

  if (const auto scope = value.find("scope"); scope != value.end()) {
    // Unlike field and the counts, a null scope is refused; leaving the key out keeps the Markdown
    // default.
    if (!scope->is_string()) return wrong_type("scope", "\"markdown\" or \"mindmap\"");
    const std::string name = scope->get<std::string>();
    if (name == "markdown") query.scope = SearchScope::Markdown;
    else if (name == "mindmap") query.scope = SearchScope::Mindmap;
    else return ReadError("unknown variant `" + name + "`, expected `markdown` or `mindmap`");
  }
  if (const auto field = value.find("field"); field != value.end() && !field->is_null()) {
    if (!field->is_string()) return wrong_type("field", "a field name");
    query.field = field_from_name(field->get<std::string>());
    if (!query.field) {
      return ReadError("unknown variant `" + field->get<std::string>() +
                       "`, expected one of `path`, `file`, `tag`, `line`, `section`");
    }
  }
  if (const auto flag = value.find("caseSensitive"); flag != value.end()) {
    if (!flag->is_boolean()) return wrong_type("caseSensitive", "a boolean");
    query.case_sensitive = flag->get<bool>();
  }
  // Pairs a JSON key with the member it fills, so the four counts share one loop and one set of
  // rules.
  struct CountKey {
    std::string_view key;
    std::optional<std::uint64_t> SearchQuery::*member;
  };
  for (const CountKey& count : {CountKey{"maxResults", &SearchQuery::max_results},
                                CountKey{"maxPerFile", &SearchQuery::max_per_file},
                                CountKey{"timeoutMs", &SearchQuery::timeout_ms},
                                CountKey{"maxFileBytes", &SearchQuery::max_file_bytes}}) {
    auto read = read_count(value, count.key);
    if (!read) return ReadError(std::move(read.error()));
    // The member access binds tighter than the pointer-to-member operator, so this assigns to the
    // member of query that count.member selects. An absent key stores an empty optional, which
    // leaves the default to normalize_search_query.
    query.*count.member = *read;
  }
  return query;
}

Result<NormalizedQuery> normalize_search_query(const SearchQuery& query, SearchField default_field) {
  NormalizedQuery normalized;
  normalized.keyword = std::string(trim_unicode(query.keyword));
  if (normalized.keyword.empty()) return fail(invalid_argument("缺少搜索关键词"));
  // The limit applies after trimming and counts characters, not bytes: 512 characters pass and 513
  // are refused, whatever blanks surrounded them.
  if (count_chars(normalized.keyword) > kMaxKeywordChars) {
    return fail(invalid_argument("搜索关键词过长（上限 " + std::to_string(kMaxKeywordChars) + " 个字符）"));
  }
  // The default is applied before the scope check, so a default field that the scope does not
  // allow is refused as well.
  normalized.field = query.field.value_or(default_field);
  const bool allowed = query.scope == SearchScope::Markdown || normalized.field == SearchField::Path ||
                       normalized.field == SearchField::File;
  if (!allowed) {
    return fail(invalid_argument("该检索对象不支持这种检索方式：" + std::string(scope_label(query.scope)) + "/" +
                                 std::string(field_label(normalized.field))));
  }
  // An absent maxResults becomes 200, and an explicit 0 is raised to 1, as is maxPerFile below.
  // The timeout and the byte limit have no such floor and keep a 0.
  normalized.max_results = std::max<std::uint64_t>(query.max_results.value_or(kDefaultMaxResults), 1);
  normalized.max_per_file = std::max<std::uint64_t>(query.max_per_file.value_or(kDefaultMaxPerFile), 1);
  normalized.timeout_ms = query.timeout_ms.value_or(kDefaultTimeoutMs);
  normalized.max_file_bytes = query.max_file_bytes.value_or(kDefaultMaxFileBytes);
  normalized.case_sensitive = query.case_sensitive;
  return normalized;
}

}  // namespace brenlo::search
