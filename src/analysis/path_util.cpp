/*
 * Splits and cleans path texts without touching the file system. The name and parent lookups first
 * bring the text to one slash form, so both cut at the same last "/", and the extension lookups
 * build on the name lookup. Segment pushing does not normalise: it splits at "/" only, so callers
 * convert backslashes beforehand. Nothing is shared between calls.
 */
#include "analysis/path_util.h"

#include "lib/text.h"

namespace brenlo::analysis {
namespace {

// Position of the extension's dot in a file name, npos when there is none but a leading one.
std::size_t extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // "a.tar.gz" gives 5, the last dot; ".profile" gives npos, so a dotfile keeps its whole name.
  return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

// The text without its last `count` characters.
std::string drop_last_chars(std::string_view text, std::size_t count) {
  std::size_t end = text.size();
  while (count > 0 && end > 0) {
    --end;
    // Only a character's first byte counts, so the cut never splits a UTF-8 sequence. Bytes would
    // not do: the Kelvin sign takes three but lower-cases to a plain "k".
    if (!is_utf8_continuation(text[end])) --count;
  }
  return std::string(text.substr(0, end));
}

}  // namespace

std::string normalize_slashes(std::string_view text) {
  // Most paths are normal already: copied as they are.
  const bool trailing_slash = text.size() > 1 && text.back() == '/';
  if (!trailing_slash && text.find('\\') == std::string_view::npos && text.find("//") == std::string_view::npos) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') c = '/';
    // Comparing with the output, not the input, also collapses mixed runs: "a\/b" becomes "a/b".
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  // Runs are already collapsed, so at most one final "/" is left to drop.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string path_file_name(std::string_view text, bool strip_extension) {
  const std::string normalized = normalize_slashes(text);
  const std::size_t slash = normalized.rfind('/');
  std::string name = slash == std::string::npos ? normalized : normalized.substr(slash + 1);
  if (strip_extension) {
    const std::size_t dot = extension_dot(name);
    if (dot != std::string::npos) name.resize(dot);
  }
  return name;
}

std::string path_parent(std::string_view text) {
  const std::string normalized = normalize_slashes(text);
  const std::size_t slash = normalized.rfind('/');
  if (slash == std::string::npos) return "";
  // "/" is its own parent, so a loop climbing parents must stop there.
  if (slash == 0) return "/";
  return normalized.substr(0, slash);
}

void push_path_segments(std::vector<std::string>& segments, std::string_view text) {
  if (text.empty()) return;
  if (text.front() == '/') {
    segments.clear();
    text.remove_prefix(1);
  }
  std::size_t start = 0;
  // With "<=", the empty piece after a final "/" is visited and skipped; the last piece sets start
  // past the size, which ends the loop. Segments {a, b} with "../c" become {a, c}.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    const std::string_view piece = text.substr(start, end - start);
    if (piece == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!piece.empty() && piece != ".") {
      segments.emplace_back(piece);
    }
    start = end + 1;
  }
}

std::string dot_extension(std::string_view text) {
  const std::string name = path_file_name(text, false);
  const std::size_t dot = extension_dot(name);
  if (dot == std::string::npos) return "";
  return unicode_lower(std::string_view(name).substr(dot));
}

std::string strip_note_extension(std::string_view text) {
  const std::string extension = dot_extension(text);
  if (extension == ".md") return drop_last_chars(text, 3);
  if (extension == ".markdown") return drop_last_chars(text, 9);
  return std::string(text);
}

bool contains_ignore_ascii_case(const std::vector<std::string>& list, std::string_view text) {
  const std::string folded = ascii_lower(text);
  for (const std::string& entry : list) {
    // ASCII folding keeps the length, so the size test spares lower-casing entries that cannot
    // match.
    if (entry.size() == text.size() && ascii_lower(entry) == folded) return true;
  }
  return false;
}

}  // namespace brenlo::analysis
