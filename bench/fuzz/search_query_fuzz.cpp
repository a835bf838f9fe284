// The search query reader and the matcher. An input that is JSON is read as a query argument and
// normalised; any input is also split into a keyword (its first line) and a file's text (the
// rest), matched in the field and with the options its first byte picks.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/json.h"
#include "lib/text.h"
#include "search/matcher/matcher.h"
#include "search/service/search_query.h"

namespace {

using namespace brenlo::search;

void read_query(const std::string& input) {
  const brenlo::Json value = brenlo::Json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return;
  const auto query = read_search_query(value);
  if (!query) return;
  const auto normalized = normalize_search_query(*query, SearchField::Line);
  if (normalized && normalized->keyword.empty()) std::abort();  // an empty keyword must be refused
}

void match(std::uint8_t options, const std::string& keyword, const std::string& text) {
  if (!brenlo::is_valid_utf8(keyword) || !brenlo::is_valid_utf8(text)) return;
  const bool case_sensitive = (options & 8) != 0;
  const KeywordMatcher matcher = build_keyword_matcher(keyword, case_sensitive);
  const IndexFileRecord entry{"note.md", "/vault/dir/note.md", "dir/note.md"};
  const MatchOptions match_options{.max_per_file = static_cast<std::uint64_t>(options >> 5),
                                   .case_sensitive = case_sensitive,
                                   .skip_code = (options & 16) != 0};
  const auto field = static_cast<SearchField>(options % 5);
  const auto found = match_file(field, entry, MatchText{text, std::nullopt}, matcher, match_options);
  if (!found) return;
  for (const SearchMatch& hit : found->matches) {
    if (!brenlo::is_valid_utf8(hit.snippet)) std::abort();  // snippets are cut on character bounds
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  read_query(input);
  const std::size_t line_end = input.find('\n');
  if (line_end == std::string::npos) return 0;
  match(data[0], input.substr(0, line_end), input.substr(line_end + 1));
  return 0;
}
