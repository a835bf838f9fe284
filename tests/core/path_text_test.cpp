/*
 * Runs a table of paths through lowercase_extension, which must judge only the final name and
 * answer an empty string for a leading-dot name, a dotless name or an extension that is not UTF-8.
 */
#include <gtest/gtest.h>

#include "lib/path_text.h"

namespace brenlo {
namespace {

TEST(LowercaseExtension, TakesTheLastDotOfTheFinalName) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/notes/Note.MD", "md"}, {"archive.tar.gz", "gz"}, {".env", ""},
      {"README", ""},           {"/a/b/..", ""},          {"/a.dir/file", ""},
      {"/x/笔记.Km", "km"},      {"/x/a.\xff", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lowercase_extension(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace brenlo
