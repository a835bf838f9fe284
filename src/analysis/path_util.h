// Path texts as notes and repository-relative paths write them: separators, names, parents,
// extensions. Pure text functions; they never touch the file system and never
// fail.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brenlo::analysis {

// "\" turned into "/", runs of "/" collapsed, one final "/" dropped (a lone "/" stays).
std::string normalize_slashes(std::string_view text);

// The last segment of the normalised text; with strip_extension, without the text from its last
// "." on (a name whose only "." leads keeps it).
std::string path_file_name(std::string_view text, bool strip_extension);

// Everything before the last segment: "" without a "/", "/" for a top-level name.
std::string path_parent(std::string_view text);

// Applies a "/"-separated text to a segment list: a leading "/" restarts from the top, empty
// pieces and "." are skipped, ".." drops the last segment (nothing at the top).
void push_path_segments(std::vector<std::string>& segments, std::string_view text);

// The file name's extension with its dot, Unicode-lower-cased; "" when the name has no "." but
// a leading one.
std::string dot_extension(std::string_view text);

// The text without a final ".md" or ".markdown" extension (any letter case).
std::string strip_note_extension(std::string_view text);

// True when some entry equals the text with ASCII letters compared case-insensitively.
bool contains_ignore_ascii_case(const std::vector<std::string>& list, std::string_view text);

}  // namespace brenlo::analysis
