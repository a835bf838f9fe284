// A generated vault for tests that compare two ways of computing the same analysis: a few
// hundred notes in several folders whose texts mix everything the analysis reads (front matter
// with every value kind, headings, tags, wiki, Markdown and reference links that resolve or
// break, images, code, CJK text, quotes, backslashes and control characters).
#pragma once

#include <cstddef>
#include <string>

#include "support/temp_dir.h"

namespace brenlo::analysis {

inline std::string sample_note_text(std::size_t i, std::size_t count) {
  const std::string next = "note-" + std::to_string((i * 7 + 3) % count);
  const std::string other = "note-" + std::to_string((i * 13 + 5) % count);
  std::string text;
  if (i % 3 == 0) {
    text += "---\ntitle: \"Note \\\\ " + std::to_string(i) + "\"\ntags: [a, \"b, c\", 7, 1.50, true, ~]\n";
    text += "n: -12\nf: -.25\nbig: 99999999999999999999\nlist:\n  - x\n  - 2\n---\n\n";
  }
  if (i % 5 == 0) text += "\xEF\xBB\xBF";  // a mark inside the text, not at its start
  text += "# 标题 " + std::to_string(i) + " #\n## Intro\n## Intro\n### !!!\n";
  text += "Text with #tag" + std::to_string(i % 4) + " and #123, a \"quote\", a back\\slash and a\ttab.\r\n";
  text += "[[" + next + "]] [[" + other + "#Part|alias]] [[missing-" + std::to_string(i) + "]] ![[pic.png]]\n";
  text += "[md](" + other + ".md) [up](../" + next + ".md#x) [web](https://example.com) [a](#top)\n";
  text += "[ref][r] [nodef][none]\n\n[r]: sub/" + next + ".md\n";
  text += "```js\n[[in-code]] #nottag\n```\n`[[inline]]` 中文词语 カタカナ ひらがな $x_1$ don't snake_case\n";
  if (i % 11 == 0) text += std::string("control \x01 char\x1f end");
  return text;
}

// Writes `count` notes (at least 1) spread over the top folder, "sub" and "深/层".
inline void write_sample_vault(const testing::TempDir& vault, std::size_t count) {
  static const char* const kFolders[] = {"", "sub/", "深/层/"};
  for (std::size_t i = 0; i < count; ++i) {
    vault.write(std::string(kFolders[i % 3]) + "note-" + std::to_string(i) + ".md", sample_note_text(i, count));
  }
}

}  // namespace brenlo::analysis
