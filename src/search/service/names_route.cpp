/*
 * Matches listed records against the keyword by their listing data alone, without any file text.
 * Each match becomes a hit carrying the record's paths and name, and goes straight into a ranking
 * built for max_results.
 */
#include "search/service/search_routes.h"

namespace brenlo::search {

std::optional<SearchHit> match_listed_entry(SearchField field, const IndexFileRecord& record,
                                            std::optional<MatchText> text, const KeywordMatcher& matcher,
                                            const MatchOptions& options) {
  auto matches = match_file(field, record, text, matcher, options);
  if (!matches) return std::nullopt;
  return SearchHit{record.path, record.relative_path, record.name, std::move(matches->matches),
                   matches->truncated};
}

RouteOutput run_names_route(const RouteInput& input) {
  RouteOutput output{HitRanking(input.query.max_results)};
  for (const IndexFileRecord& record : input.records) {
    // A record that does not match is dropped without being counted, so the output keeps skipped
    // at 0 and both stop flags false.
    if (auto hit = match_listed_entry(input.query.field, record, std::nullopt, input.matcher, input.options)) {
      output.ranking.offer(std::move(*hit));
    }
  }
  return output;
}

}  // namespace brenlo::search
