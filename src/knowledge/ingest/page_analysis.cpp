/*
 * Turns the model's first reply into page metadata and derives the page's folder and file name
 * from it. The reply goes through extract_json_object and then normalize_page_analysis, whose
 * result feeds both page_metadata_json for the second prompt and page_type_dir for the folder.
 * page_slug then names the file from the normalised title. The functions keep no state, and a bad
 * reply ends in usable defaults instead of an error.
 */
#include "knowledge/ingest/page_analysis.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <filesystem>
#include <utility>

#include "config/json_fields.h"
#include "convert/parse_cache/parse_cache.h"
#include "knowledge/prompt/ingest_prompts.h"
#include "lib/text.h"

namespace brenlo {
namespace {

// The title stays empty on purpose: normalize_page_analysis then fills it from the source's name,
// which is not known here.
PageAnalysis fallback_analysis() {
  return PageAnalysis{.page_type = "concepts", .summary = "由原始资料编译生成的知识页面"};
}

// From the first "{" to the last "}" after it, or the whole text when there is no such pair.
std::string_view object_candidate(std::string_view reply) {
  const std::size_t open = reply.find('{');
  if (open == std::string_view::npos) return reply;
  const std::size_t close = reply.rfind('}');
  if (close == std::string_view::npos || close < open) return reply;
  return reply.substr(open, close - open + 1);
}

// A file name's stem: without its last extension, a leading dot not counting as one.
std::string file_stem(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // "docs/report.v2.pdf" gives "report.v2", while ".env" has its last dot at 0 and stays whole.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

// The alphabetic property covers Chinese characters as well as Latin letters, and the number
// categories add signs such as "²". A combining accent such as U+0301 is neither, so it separates.
bool is_slug_char(UChar32 c) {
  if (c == '_' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto category = static_cast<UCharCategory>(u_charType(c));
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

// The code point at `at` (advancing it), or U+FFFD for a byte that starts no valid character.
UChar32 next_code_point(std::string_view text, std::size_t& at) {
  UChar32 c = 0;
  auto index = static_cast<std::int32_t>(at);
  // U8_NEXT moves the index on even over ill-formed bytes, so the loop in page_slug ends. It
  // reports them as a negative value, and the U+FFFD put in its place counts as a separator there.
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), index, static_cast<std::int32_t>(text.size()), c);
  at = static_cast<std::size_t>(index);
  return c < 0 ? 0xFFFD : c;
}

}  // namespace

PageAnalysis extract_json_object(std::string_view reply) {
  // Two objects in one reply become a single candidate with text between them, which does not
  // parse and gives the fallback.
  const auto value = parse_json_refusing_repeated_keys(object_candidate(trim_unicode(reply)));
  if (!value || !value->is_object()) return fallback_analysis();
  PageAnalysis analysis;
  JsonFields fields(*value, "struct PageAnalysis");
  fields.optional("title", read_json_string, analysis.title);
  fields.optional("page_type", read_json_string, analysis.page_type);
  fields.optional("summary", read_json_string, analysis.summary);
  fields.optional("topics", read_json_string_list, analysis.topics);
  fields.optional("links", read_json_string_list, analysis.links);
  // One field of the wrong type discards the whole analysis, so a good title is lost when topics
  // is a plain string.
  return fields.error() ? fallback_analysis() : analysis;
}

PageAnalysis normalize_page_analysis(PageAnalysis analysis, std::string_view source_name) {
  if (trim_unicode(analysis.title).empty()) {
    const std::string stem = file_stem(source_name);
    analysis.title = stem.empty() ? "未命名资料" : stem;
  }
  if (trim_unicode(analysis.summary).empty()) {
    analysis.summary = "由 " + std::string(source_name) + " 编译生成的知识页面";
  }
  // An unknown but non-blank type is kept as the model wrote it; page_type_dir maps it to a folder
  // later.
  if (trim_unicode(analysis.page_type).empty()) analysis.page_type = "concepts";
  // Cut after the blank title is filled, so a long file name is bounded as well.
  analysis.title = std::string(first_chars(analysis.title, kMaxTitleChars));
  analysis.topics = normalize_terms(analysis.topics);
  analysis.links = normalize_terms(analysis.links);
  return analysis;
}

std::string page_metadata_json(const PageAnalysis& analysis) {
  return dump_compact(Json{{"title", analysis.title},
                           {"page_type", analysis.page_type},
                           {"summary", analysis.summary},
                           {"topics", analysis.topics},
                           {"links", analysis.links}});
}

// The result views a string literal, so it outlives the argument. " Entity " gives "entities".
std::string_view page_type_dir(std::string_view page_type) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kFolders = {{
      {"entity", "entities"},
      {"entities", "entities"},
      {"concept", "concepts"},
      {"concepts", "concepts"},
      {"source", "sources"},
      {"sources", "sources"},
      {"query", "queries"},
      {"queries", "queries"},
      {"synthesis", "synthesis"},
      {"comparison", "comparisons"},
      {"comparisons", "comparisons"},
  }};
  const std::string type = ascii_lower(trim_unicode(page_type));
  for (const auto& [name, folder] : kFolders) {
    if (name == type) return folder;
  }
  return "concepts";
}

// "C++ / Rust 入门!" gives "C-Rust-入门". Different titles can share a slug, as "C++" and "C#" both
// give "C"; page_file_for keeps pages of different sources apart.
std::string page_slug(std::string_view title) {
  const std::string_view text = first_chars(trim_unicode(title), kMaxTitleChars);
  std::string slug;
  bool pending_dash = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const UChar32 c = next_code_point(text, at);
    if (!is_slug_char(c)) {
      pending_dash = true;
      continue;
    }
    // The dash is written only once a kept character follows, which merges runs and leaves none at
    // the start or end.
    if (pending_dash && !slug.empty()) slug += '-';
    pending_dash = false;
    slug.append(text.substr(start, at - start));
  }
  if (slug.empty()) slug = "page-" + sha256_hex(title).substr(0, 8);
  return slug;
}

}  // namespace brenlo
