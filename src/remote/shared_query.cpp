/*
 * Turns a paged file query into a JSON request and the remote service's answer back into typed
 * rows. The query passes through normalization and body building, is sent with fetch_remote_text,
 * and the reply is then parsed, read member by member and rid of its deleted rows. The parsed tree
 * holds no text positions, so a refusal carries a path of keys and indexes outwards through the
 * nested readers. Only when a reply is refused is its text walked again along that path to find
 * the line and column for the message.
 */
#include "remote/shared_query.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <variant>

#include "config/json_fields.h"
#include "lib/json_tree.h"
#include "remote/remote_client.h"

namespace brenlo {
namespace {

// Refuses rather than converts: 500.0 or "5" is a wrong type, while 9223372036854775808 (2^63) is
// an integer but a wrong value, so the two get different messages.
JsonRead<std::int64_t> read_json_i64(const Json& value) {
  // The unsigned form comes first because the integer test further down is true for it as well,
  // and reading 2^63 as signed there would wrap to a negative number.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(number);
    }
    return std::unexpected(invalid_json_value(value, "i64"));
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::unexpected(invalid_json_type(value, "i64"));
}

// Wraps a reader so that null reads as absent.
template <typename Reader>
auto nullable(Reader read) {
  using Value = typename std::invoke_result_t<Reader, const Json&>::value_type;
  // The closure keeps its own copy of the reader, so it can outlive this call. An error of the
  // inner reader passes through unchanged.
  return [read](const Json& value) -> JsonRead<std::optional<Value>> {
    if (value.is_null()) return std::optional<Value>();
    auto inner = read(value);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<Value>(std::move(*inner));
  };
}

JsonRead<SharedFileFilters> filters_from_json(const Json& value) {
  SharedFileFilters filters;
  JsonFields fields(value, "struct SharedFileFilters");
  fields.optional("keyword", read_json_optional_string, filters.keyword);
  fields.optional("fileType", read_json_optional_string, filters.fileType);
  fields.optional("tag", read_json_optional_string, filters.tag);
  fields.optional("category", read_json_optional_string, filters.category);
  fields.optional("uploadUser", read_json_optional_string, filters.uploadUser);
  if (fields.error()) return std::unexpected(*fields.error());
  return filters;
}

// Both members are needed once a sort object is given; a query without sorting leaves the whole
// object out or sends null, which the nullable wrapper takes care of.
JsonRead<SharedFileSort> sort_from_json(const Json& value) {
  SharedFileSort sort;
  JsonFields fields(value, "struct SharedFileSort");
  fields.required("field", read_json_string, sort.field);
  fields.required("order", read_json_string, sort.order);
  if (fields.error()) return std::unexpected(*fields.error());
  return sort;
}

// ---- Where a value stands in the reply text, for the reader's messages ----

// One step from a JSON container to one of its members (by key) or items (by index).
using JsonStep = std::variant<std::string, std::size_t>;

// Just the four characters that JSON counts as whitespace; no locale plays a part.
bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_json_space(text[pos])) ++pos;
  return pos;
}

// Just past the closing quote of the string that starts at `pos`.
std::size_t skip_string(std::string_view text, std::size_t pos) {
  for (++pos; pos < text.size(); ++pos) {
    if (text[pos] == '\\') ++pos;
    else if (text[pos] == '"') return pos + 1;
  }
  // Not `pos`, which can stand one past the size after a backslash at the very end.
  return text.size();
}

// Just past the value that starts at `pos`. Containers are walked by depth, not recursion, so
// deep nesting in a reply costs no stack.
std::size_t skip_value(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return pos;
  if (text[pos] == '"') return skip_string(text, pos);
  if (text[pos] != '{' && text[pos] != '[') {
    // A number, true, false or null has no end mark of its own and runs up to whitespace, a comma
    // or a closing bracket.
    while (pos < text.size() && !is_json_space(text[pos]) && text[pos] != ',' && text[pos] != '}' &&
           text[pos] != ']') {
      ++pos;
    }
    return pos;
  }
  // Depth starts at 0 and the container's own bracket raises it to 1, so the return comes at its
  // partner. In [1,{"a":"]"}] it goes 1, 2, 1, 0; the bracket inside the string is not counted
  // because strings are skipped whole. The kinds of brackets are not compared, which is enough for
  // text that has already parsed.
  std::size_t depth = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '"') {
      pos = skip_string(text, pos);
      continue;
    }
    ++pos;
    if (c == '{' || c == '[') ++depth;
    else if ((c == '}' || c == ']') && --depth == 0) return pos;
  }
  return pos;
}

// Where the value named by `step` starts inside the container that starts at `pos`. A key that
// stands twice names its later value, the one the parsed object keeps.
std::size_t step_into(std::string_view text, std::size_t pos, const JsonStep& step) {
  // A step into something that is no container stays where it is, so the message still gets a
  // position.
  if (pos >= text.size() || (text[pos] != '{' && text[pos] != '[')) return pos;
  const bool in_object = text[pos] == '{';
  std::size_t found = std::string_view::npos;
  pos = skip_space(text, pos + 1);
  for (std::size_t index = 0; pos < text.size() && text[pos] != '}' && text[pos] != ']'; ++index) {
    bool named = false;
    if (in_object) {
      const std::size_t key_end = skip_string(text, pos);
      const auto key = parse_json(text.substr(pos, key_end - pos));
      const auto* wanted = std::get_if<std::string>(&step);
      named = wanted != nullptr && key && key->is_string() && key->get_ref<const std::string&>() == *wanted;
      pos = skip_space(text, skip_space(text, key_end) + 1);  // past the ":"
    } else {
      const auto* wanted = std::get_if<std::size_t>(&step);
      named = wanted != nullptr && *wanted == index;
    }
    // The walk goes on after a match so that a later duplicate replaces it: in {"id":1,"id":"x"}
    // the result is the start of "x".
    if (named) found = pos;
    pos = skip_space(text, skip_value(text, pos));
    if (pos < text.size() && text[pos] == ',') pos = skip_space(text, pos + 1);
  }
  // Without a match the answer is where the walk stopped, normally the container's closing
  // bracket.
  return found == std::string_view::npos ? pos : found;
}

// The position of the last byte of the value that `path` leads to from the root.
std::string value_position(std::string_view text, const std::vector<JsonStep>& path) {
  // For {"data":[{"id":"x"}]} and the path data, 0, id the steps lead to offsets 8, 9 and 15. The
  // value "x" ends before offset 18, so 17 is reported. An empty path gives the end of the root
  // value.
  std::size_t pos = skip_space(text, 0);
  for (const JsonStep& step : path) pos = step_into(text, pos, step);
  const std::size_t end = skip_value(text, pos);
  // The test for 0 keeps the unsigned subtraction from wrapping on an empty text.
  return json_line_and_column(text, end == 0 ? 0 : end - 1);
}

// The parser's own words without its exception tag and its position, which is added in the same
// form as for the other messages of the reader.
std::string parser_description(std::string_view what) {
  // As an example, "[tag] parse error at 3: bad token" becomes "bad token". The colon is looked
  // for only after the "parse error" prefix, so a colon in any other message stays.
  const std::size_t tag_end = what.find("] ");
  if (tag_end != std::string_view::npos) what.remove_prefix(tag_end + 2);
  if (what.starts_with("parse error")) {
    const std::size_t colon = what.find(": ");
    if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
  }
  return std::string(what);
}

// ---- Reading the page reply ----

// A refusal of the reply reader, with the path to the value it is about.
struct ReplyProblem {
  std::string message;
  // Outermost step first; empty when the refusal is about the very value the reader was given.
  std::vector<JsonStep> path;
};

template <typename T>
using ReplyRead = std::expected<T, ReplyProblem>;

// The two overloads let ReplyFields::read take plain readers, which know no path and get an empty
// one, as well as nested readers, whose path must be kept.
template <typename T>
ReplyRead<T> located(JsonRead<T> read) {
  if (read) return std::move(*read);
  return std::unexpected(ReplyProblem{std::move(read.error()), {}});
}

template <typename T>
ReplyRead<T> located(ReplyRead<T> read) {
  return read;
}

// Reads the members of one reply object in turn; every member may be absent (its default stays).
// The first refusal is kept and later reads are skipped.
class ReplyFields {
 public:
  // Only a reference to the value is held, so it must outlive this object. A value that is no
  // object sets the problem at once, and every read then returns before it looks up a member.
  ReplyFields(const Json& value, std::string_view record_name) : value_(value) {
    if (!value.is_object()) problem_ = ReplyProblem{invalid_json_type(value, record_name), {}};
  }

  template <typename T, typename Reader>
  void read(std::string_view key, Reader read, T& out) {
    if (problem_) return;
    const auto member = value_.find(key);
    if (member == value_.end()) return;
    auto value = located(read(*member));
    if (value) {
      out = std::move(*value);
      return;
    }
    problem_ = std::move(value.error());
    // The inner reader has already recorded its own steps, so this key goes in front. A bad id in
    // the first row grows from [id] to [0, id] in the list reader and to [data, 0, id] here.
    problem_->path.insert(problem_->path.begin(), JsonStep(std::string(key)));
  }

  const std::optional<ReplyProblem>& problem() const { return problem_; }

 private:
  const Json& value_;
  std::optional<ReplyProblem> problem_;
};

// Absent and null differ here: a missing id keeps its default, while an id of null is refused by
// read_json_i64.
ReplyRead<SharedDocItem> doc_item_from_json(const Json& value) {
  SharedDocItem item;
  ReplyFields fields(value, "struct SharedDocItem");
  fields.read("id", read_json_i64, item.id);
  fields.read("doc_name", read_json_string, item.doc_name);
  fields.read("doc_filename", read_json_string, item.doc_filename);
  fields.read("doc_guid", read_json_string, item.doc_guid);
  fields.read("upload_user", read_json_string, item.upload_user);
  fields.read("description", read_json_string, item.description);
  fields.read("permission", read_json_i64, item.permission);
  fields.read("doc_tags", read_json_string, item.doc_tags);
  fields.read("category", read_json_string, item.category);
  fields.read("reserve1", read_json_optional_string, item.reserve1);
  fields.read("savetime", read_json_i64, item.savetime);
  fields.read("is_deleted", read_json_i64, item.is_deleted);
  fields.read("delete_time", read_json_i64, item.delete_time);
  fields.read("savetime2", read_json_string, item.savetime2);
  fields.read("fileSize", read_json_i64, item.fileSize);
  if (fields.problem()) return std::unexpected(*fields.problem());
  return item;
}

// One bad row refuses the whole list; the rows read before it are dropped and its index is added
// to the path.
ReplyRead<std::vector<SharedDocItem>> doc_items_from_json(const Json& value) {
  if (!value.is_array()) return std::unexpected(ReplyProblem{invalid_json_type(value, "a sequence"), {}});
  std::vector<SharedDocItem> items;
  items.reserve(value.size());
  for (std::size_t index = 0; index < value.size(); ++index) {
    auto item = doc_item_from_json(value[index]);
    if (!item) {
      item.error().path.insert(item.error().path.begin(), JsonStep(index));
      return std::unexpected(std::move(item.error()));
    }
    items.push_back(std::move(*item));
  }
  return items;
}

ReplyRead<SharedFilePage> page_from_json(const Json& value) {
  SharedFilePage page;
  ReplyFields fields(value, "struct SharedFilePage");
  fields.read("draw", read_json_i64, page.draw);
  fields.read("recordsTotal", read_json_i64, page.recordsTotal);
  fields.read("recordsFiltered", read_json_i64, page.recordsFiltered);
  fields.read("page", nullable(read_json_i64), page.page);
  fields.read("pageSize", nullable(read_json_i64), page.pageSize);
  fields.read("data", doc_items_from_json, page.data);
  fields.read("error", read_json_optional_string, page.error);
  if (fields.problem()) return std::unexpected(*fields.problem());
  return page;
}

Json optional_json(const auto& value) { return value ? Json(*value) : Json(nullptr); }

Json to_json(const SharedDocItem& item) {
  Json out = Json::object();
  out["id"] = item.id;
  out["doc_name"] = item.doc_name;
  out["doc_filename"] = item.doc_filename;
  out["doc_guid"] = item.doc_guid;
  out["upload_user"] = item.upload_user;
  out["description"] = item.description;
  out["permission"] = item.permission;
  out["doc_tags"] = item.doc_tags;
  out["category"] = item.category;
  out["reserve1"] = optional_json(item.reserve1);
  out["savetime"] = item.savetime;
  out["is_deleted"] = item.is_deleted;
  out["delete_time"] = item.delete_time;
  out["savetime2"] = item.savetime2;
  out["fileSize"] = item.fileSize;
  return out;
}

}  // namespace

// Only the form is checked here. A page or pageSize of 0 is accepted and gets its real value in
// normalize_shared_file_query.
std::expected<SharedFileQuery, std::string> shared_file_query_from_json(const Json& value) {
  SharedFileQuery query;
  JsonFields fields(value, "struct SharedFileQuery");
  fields.optional("draw", nullable(read_json_i64), query.draw);
  fields.required("page", read_json_u64, query.page);
  fields.required("pageSize", read_json_u64, query.pageSize);
  fields.optional("filters", nullable(filters_from_json), query.filters);
  fields.optional("sort", nullable(sort_from_json), query.sort);
  if (fields.error()) return std::unexpected(*fields.error());
  return query;
}

// Page 0 becomes 1, and a pageSize of 0 becomes 25 while 500 becomes 100. The page number has no
// upper limit. Works on its own copy, and a second pass changes nothing.
SharedFileQuery normalize_shared_file_query(SharedFileQuery query) {
  if (query.page == 0) query.page = 1;
  if (query.pageSize == 0) query.pageSize = 25;
  query.pageSize = std::min<std::uint64_t>(query.pageSize, 100);
  return query;
}

// Absent members are left out instead of being sent as null. Filters that are present but have
// nothing set still go out as an empty object. The numbers are written as given, so callers
// normalize first.
std::string shared_file_query_body(const SharedFileQuery& query) {
  Json body = Json::object();
  if (query.draw) body["draw"] = *query.draw;
  body["page"] = query.page;
  body["pageSize"] = query.pageSize;
  if (query.filters) {
    Json filters = Json::object();
    const auto put = [&filters](const char* key, const std::optional<std::string>& value) {
      if (value) filters[key] = *value;
    };
    put("keyword", query.filters->keyword);
    put("fileType", query.filters->fileType);
    put("tag", query.filters->tag);
    put("category", query.filters->category);
    put("uploadUser", query.filters->uploadUser);
    body["filters"] = std::move(filters);
  }
  if (query.sort) {
    Json sort = Json::object();
    sort["field"] = query.sort->field;
    sort["order"] = query.sort->order;
    body["sort"] = std::move(sort);
  }
  return dump_compact(body);
}

std::expected<Json, std::string> parse_json_reply(std::string_view text) {
  // Runs before the tree is built, so text nested too deeply is refused without building one.
  if (auto nesting = json_nesting_error(text)) return std::unexpected(std::move(*nesting));
  auto value = build_json(text);
  if (value) return std::move(*value);
  std::string description = parser_description(value.error().message);
  // The parser's byte is taken as counted from 1 and turned into an offset: byte 5 is offset 4,
  // and 0 stays 0 instead of wrapping.
  if (const auto byte = value.error().byte) description += json_line_and_column(text, *byte == 0 ? 0 : *byte - 1);
  return std::unexpected(std::move(description));
}

std::expected<SharedFilePage, std::string> parse_shared_file_page(std::string_view text) {
  auto value = parse_json_reply(text);
  if (!value) return std::unexpected(std::move(value.error()));
  auto page = page_from_json(*value);
  // The position is worked out from the same text that was parsed; the walk relies on that text
  // being well-formed.
  if (!page) return std::unexpected(page.error().message + value_position(text, page.error().path));
  return std::move(*page);
}

// Only the exact value 1 removes a row; a row without the member keeps its default. The record
// counts are left as the service sent them, so they can exceed the rows that remain.
void drop_deleted_rows(SharedFilePage& page) {
  std::erase_if(page.data, [](const SharedDocItem& item) { return item.is_deleted == 1; });
}

// Every member is written each time, with null for an absent page, pageSize or error, so readers
// of the output need not test for missing keys.
Json to_json(const SharedFilePage& page) {
  Json out = Json::object();
  out["draw"] = page.draw;
  out["recordsTotal"] = page.recordsTotal;
  out["recordsFiltered"] = page.recordsFiltered;
  out["page"] = optional_json(page.page);
  out["pageSize"] = optional_json(page.pageSize);
  Json rows = Json::array();
  for (const SharedDocItem& item : page.data) rows.push_back(to_json(item));
  out["data"] = std::move(rows);
  out["error"] = optional_json(page.error);
  return out;
}

// The caller's query stays as it is, since a normalized copy is sent. A reply that carries an
// `error` text but reads well is still a success here; the text is handed on in the page for the
// caller to look at.
Result<SharedFilePage> query_shared_files(const AppConfig& config, std::string_view project_id,
                                          const SharedFileQuery& query) {
  const RemoteRequest request{"POST", "/api/v1/projects/" + std::string(project_id) + "/shared-files/query", {},
                              shared_file_query_body(normalize_shared_file_query(query)), "application/json"};
  auto text = fetch_remote_text(config, request, "shared-files");
  if (!text) return fail(text.error());
  auto page = parse_shared_file_page(*text);
  if (!page) return fail(internal_error("共享文件列表解析失败：" + page.error()));
  drop_deleted_rows(*page);
  return std::move(*page);
}

}  // namespace brenlo
