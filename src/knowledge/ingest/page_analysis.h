// What the first model step says about a source (title, type, summary, keywords, links), read
// leniently out of the model's reply and normalised, and how it names the page file: the folder
// from the type, the file from the title.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/json.h"

namespace brenlo {

struct PageAnalysis {
  std::string title;
  std::string page_type;
  std::string summary;
  std::vector<std::string> topics;
  std::vector<std::string> links;

  bool operator==(const PageAnalysis&) const = default;
};

inline constexpr std::size_t kMaxTitleChars = 80;

// The analysis in the reply. The candidate runs from the first "{" of the trimmed reply to the
// last "}" after it (the whole trimmed reply when there is none), so a fenced block or prose
// around one object still reads. It must be one JSON object with each key at most once; known
// keys of the wrong type, or anything else, give the fallback: title empty, page_type
// "concepts", summary "由原始资料编译生成的知识页面", no topics, no links. Never fails.
PageAnalysis extract_json_object(std::string_view reply);

// Fills what the model left blank and bounds the rest: a blank title becomes the file stem of
// `source_name` ("未命名资料" when it has none), a blank summary "由 <source_name> 编译生成的知识页面",
// a blank type "concepts"; the title is cut to kMaxTitleChars characters; topics and links go
// through normalize_terms.
PageAnalysis normalize_page_analysis(PageAnalysis analysis, std::string_view source_name);

// The compact metadata object of the second step: title, page_type, summary, topics, links.
std::string page_metadata_json(const PageAnalysis& analysis);

// The page folder of a type text (trimmed, ASCII lower-cased): entity(ies), concept(s),
// source(s), query/queries, synthesis, comparison(s) map to their folder; anything else to
// "concepts".
std::string_view page_type_dir(std::string_view page_type);

// The file stem of a title: at most its first 80 characters after trimming; Unicode letters and
// numbers and "_" kept, every run of other characters one "-", no "-" at either end. A title
// that leaves nothing gives "page-" and the first 8 hex digits of the title's SHA-256.
std::string page_slug(std::string_view title);

}  // namespace brenlo
