// The shared documents of a remote project, one page at a time: the caller's query, bounded and
// posted to the service, and the service's page reply, read strictly (a member of the wrong type
// refuses the whole page) with the rows marked deleted left out.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "lib/app_error.h"
#include "lib/json.h"

namespace brenlo {

// Filter values are the service's to interpret; absent ones are not sent.
struct SharedFileFilters {
  std::optional<std::string> keyword;
  std::optional<std::string> fileType;
  std::optional<std::string> tag;
  std::optional<std::string> category;
  std::optional<std::string> uploadUser;
};

struct SharedFileSort {
  std::string field;
  std::string order;
};

struct SharedFileQuery {
  std::optional<std::int64_t> draw;  // echoed by the service in its own reply
  std::uint64_t page = 1;            // 1-based
  std::uint64_t pageSize = 25;
  std::optional<SharedFileFilters> filters;
  std::optional<SharedFileSort> sort;
};

struct SharedDocItem {
  std::int64_t id = 0;
  std::string doc_name;
  std::string doc_filename;
  std::string doc_guid;
  std::string upload_user;
  std::string description;
  std::int64_t permission = 0;
  std::string doc_tags;  // comma-separated
  std::string category;
  std::optional<std::string> reserve1;  // a size text, when the service has one
  std::int64_t savetime = 0;            // Unix seconds
  std::int64_t is_deleted = 0;          // 1 marks a deleted document
  std::int64_t delete_time = 0;
  std::string savetime2;
  std::int64_t fileSize = 0;
};

struct SharedFilePage {
  std::int64_t draw = 0;
  std::int64_t recordsTotal = 0;
  std::int64_t recordsFiltered = 0;
  std::optional<std::int64_t> page;
  std::optional<std::int64_t> pageSize;
  std::vector<SharedDocItem> data;
  std::optional<std::string> error;  // the service's own complaint; answered, not raised
};

// Reads the `query` argument: `page` and `pageSize` required non-negative integers, `draw` an
// optional signed 64-bit integer, texts strictly texts, null the same as absent for optional
// members, unknown members ignored. Answers the reader's message on refusal ("missing field
// `page`", "invalid type: string \"1\", expected u64", ...).
std::expected<SharedFileQuery, std::string> shared_file_query_from_json(const Json& value);

// Page 0 becomes 1; page size 0 becomes 25 and any size above 100 becomes 100.
SharedFileQuery normalize_shared_file_query(SharedFileQuery query);

// The request body: compact JSON with draw (when given), page, pageSize, filters (when given,
// holding only the filters given) and sort (when given), in that order.
std::string shared_file_query_body(const SharedFileQuery& query);

// Parses `text` as exactly one JSON value (white space around it allowed), nested at most
// kMaxJsonDepth levels deep. On failure answers the reader's description followed by
// " at line <l> column <c>" ("recursion limit exceeded at line 1 column 130" when too deep).
std::expected<Json, std::string> parse_json_reply(std::string_view text);

// Reads a whole reply text as one page. On failure answers the reader's message with the line
// and column of the offending value, e.g. "invalid type: string \"12\", expected i64 at line 1
// column 17". Rows are kept as sent, deleted ones included.
std::expected<SharedFilePage, std::string> parse_shared_file_page(std::string_view text);

// Leaves out every row whose is_deleted is exactly 1; the others keep their order.
void drop_deleted_rows(SharedFilePage& page);

// The page as the front end gets it: members in the order of the record, absent optionals null.
Json to_json(const SharedFilePage& page);

// POSTs the normalised query to /api/v1/projects/<project>/shared-files/query and answers the
// page without its deleted rows. Errors (internal unless the client says otherwise): those of the
// remote client with the label "shared-files", "共享文件列表解析失败：<reader's message>".
Result<SharedFilePage> query_shared_files(const AppConfig& config, std::string_view project_id,
                                          const SharedFileQuery& query);

}  // namespace brenlo
