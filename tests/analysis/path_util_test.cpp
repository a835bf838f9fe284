/*
 * Checks the path helpers as pure functions on strings, so no case needs a file on disk. The
 * tables hold the edge cases: roots, trailing and doubled separators, backslashes, names that
 * begin or end with a dot, and letters beyond ASCII.
 */
#include <gtest/gtest.h>

#include "analysis/path_util.h"

namespace brenlo::analysis {
namespace {

struct TextCase {
  const char* input;
  const char* expected;
};

TEST(NormalizeSlashes, TurnsBackslashesIntoSingleSlashesWithoutATrailingOne) {
  // Separators of either kind merge into one slash, which also reduces the double start of
  // "\\server\share" to one. A trailing slash goes, except where it is the whole path.
  const TextCase cases[] = {{"a\\b\\", "a/b"}, {"//x//y", "/x/y"},  {"/", "/"},
                            {"\\\\server\\share", "/server/share"}, {"", ""}, {"a/b/", "a/b"},
                            {"a/b.md", "a/b.md"}, {"/a", "/a"}, {"a//", "a"}, {"a/\\b", "a/b"}};
  for (const auto& c : cases) EXPECT_EQ(normalize_slashes(c.input), c.expected) << c.input;
}

TEST(PathFileName, TakesTheLastSegmentAndOptionallyItsStem) {
  // The stem ends at the last dot, unless that dot begins or ends the name: ".gitignore" and
  // "file." stay whole.
  const struct {
    const char* input;
    const char* name;
    const char* stem;
  } cases[] = {{"a/b/c.tar.gz", "c.tar.gz", "c.tar"}, {".gitignore", ".gitignore", ".gitignore"},
               {"dir/", "dir", "dir"}, {"/", "", ""}, {"a\\b.md", "b.md", "b"}, {"file.", "file.", "file"}};
  for (const auto& c : cases) {
    EXPECT_EQ(path_file_name(c.input, false), c.name) << c.input;
    EXPECT_EQ(path_file_name(c.input, true), c.stem) << c.input;
  }
}

TEST(PathParent, DropsTheLastSegment) {
  // A file directly under the root keeps "/" as its parent, while a bare name has the empty
  // string.
  const TextCase cases[] = {{"a/b/c.md", "a/b"}, {"/c.md", "/"}, {"c.md", ""}, {"a\\b", "a"}};
  for (const auto& c : cases) EXPECT_EQ(path_parent(c.input), c.expected) << c.input;
}

TEST(PushPathSegments, AppliesDotsAndRootsToTheList) {
  // ".." removes the last segment and does nothing on an empty list, so "../../y" on {x} leaves
  // {y}. A leading slash first clears the list.
  const struct {
    std::vector<std::string> start;
    const char* text;
    std::vector<std::string> expected;
  } cases[] = {{{"x", "y"}, "../z/./w", {"x", "z", "w"}},
               {{"x", "y"}, "/z", {"z"}},
               {{"x"}, "../../y", {"y"}},
               {{"x"}, "", {"x"}},
               {{"x"}, "/", {}},
               {{}, "a//b/", {"a", "b"}}};
  for (const auto& c : cases) {
    std::vector<std::string> segments = c.start;
    push_path_segments(segments, c.text);
    EXPECT_EQ(segments, c.expected) << c.text;
  }
}

TEST(DotExtension, LowerCasesTheLastExtensionOfTheName) {
  // Dots in folder names do not count. "file." has the extension ".", although its stem above
  // keeps that dot.
  const TextCase cases[] = {{"Dir.x/Note.MD", ".md"}, {".bashrc", ""}, {"x.tar.GZ", ".gz"},
                            {"file.", "."},           {"dir.d/file", ""}, {"Ä.ÖL", ".öl"}};
  for (const auto& c : cases) EXPECT_EQ(dot_extension(c.input), c.expected) << c.input;
}

TEST(StripNoteExtension, DropsMdAndMarkdownInAnyCase) {
  const TextCase cases[] = {{"Note.md", "Note"},     {"a/Note.MARKDOWN", "a/Note"}, {"Note.mdx", "Note.mdx"},
                            {"Note", "Note"},        {"x.Md", "x"},
                            // The Kelvin sign lower-cases to "k": the extension is dropped whole.
                            {"n.mar\u212Adown", "n"}};
  for (const auto& c : cases) EXPECT_EQ(strip_note_extension(c.input), c.expected) << c.input;
}

TEST(ContainsIgnoreAsciiCase, FoldsAsciiLettersOnly) {
  // An entry must match as a whole, so "pn" does not find "png".
  const std::vector<std::string> list = {"png", "PDF", "é"};
  EXPECT_TRUE(contains_ignore_ascii_case(list, "PNG"));
  EXPECT_TRUE(contains_ignore_ascii_case(list, "pdf"));
  EXPECT_TRUE(contains_ignore_ascii_case(list, "é"));
  EXPECT_FALSE(contains_ignore_ascii_case(list, "É"));
  EXPECT_FALSE(contains_ignore_ascii_case(list, "pn"));
}

}  // namespace
}  // namespace brenlo::analysis
