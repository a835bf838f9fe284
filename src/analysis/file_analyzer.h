// The analysis of one Markdown note from its text: title, headings with their anchors, tags,
// front matter, size, line, character and word counts, fenced code counts and links. Works on
// text only; the caller reads the file and names the path the note is reported under.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/link_extractor.h"
#include "lib/app_error.h"
#include "lib/json.h"

namespace brenlo::analysis {

// What the analysis looks at. The command layer builds the defaults (default_analysis_options).
struct AnalysisOptions {
  bool include_code_blocks = false;  // find links inside code as well
  bool reference_links = true;       // resolve «[text][label]» through «[label]: dest» lines
  std::vector<std::string> asset_extensions;  // without the dot; links to these are not note links
  std::vector<std::string> excluded_dirs;     // folder names the vault walk skips
};

struct NoteHeading {
  std::uint64_t level = 0;  // 1..6
  std::string text;
  std::string slug;
  std::uint64_t line = 0;
};

struct NoteAnalysis {
  std::string path;
  std::string name;
  std::string title;
  std::uint64_t size = 0;  // bytes as handed in
  std::uint64_t lines = 0;
  std::uint64_t characters = 0;
  std::uint64_t words = 0;
  std::vector<NoteHeading> headings;
  std::vector<std::string> tags;
  Json front_matter = Json::object();
  std::vector<NoteLink> internal_links;
  std::vector<std::string> internal_link_targets;  // distinct, compared Unicode-case-insensitively
  ExcludedLinkCounts excluded_links;
  std::uint64_t images = 0;
  std::uint64_t code_blocks = 0;
  std::uint64_t code_lines = 0;
};

// Analyses `text` (valid UTF-8; any line endings) reported under `path`. Every text has a defined
// analysis; the only error is a note whose patterns would need unbounded work (pathological
// input such as very long runs of blanks inside a heading), or a text that is not valid UTF-8:
// an internal error naming the path, the pattern and the reason.
Result<NoteAnalysis> analyze_file(const AnalysisOptions& options, std::string_view text, std::string_view path);

// As analyze_file, for a text the caller has already found to be valid UTF-8.
Result<NoteAnalysis> analyze_utf8_file(const AnalysisOptions& options, std::string_view text, std::string_view path);

// The options of every analysis command: includeCodeBlocks false, referenceLinks true, and the
// built-in asset extensions and excluded folder names.
AnalysisOptions default_analysis_options();

Json to_json(const NoteHeading& heading);
// The record is consumed: its texts move into the JSON value.
Json to_json(NoteAnalysis note);
Json to_json(const AnalysisOptions& options);

}  // namespace brenlo::analysis
