// One line each, and the tags both the vault analysis and the search's tag field find in it: a
// "#" inside a wiki link (its target, heading or alias, escaped brackets or not) is no tag, and
// a tag beside a link still is.
#pragma once

#include <string>
#include <vector>

namespace brenlo::testing {

struct WikiLinkTagCase {
  const char* line;
  std::vector<std::string> tags;
};

inline const std::vector<WikiLinkTagCase>& wiki_link_tag_cases() {
  static const std::vector<WikiLinkTagCase> cases{
      {"[[#Mobile|on phones]] #real", {"real"}},
      {"[[#heading]]", {}},
      {"[[note#heading|alias]]", {}},
      {"[[Setup #Mobile]] and [[n|see #x]]", {}},
      {"![[picture #p]]", {}},
      {"\\[\\[a #b\\]\\] and \\[[c #d]] and [[e #f\\]\\]", {}},
      {"[[a]] #after [[b]]", {"after"}},
      {"[[unclosed #open", {"open"}},
      {"[[a]] [[ #x", {"x"}},
      {"[[a]b]] #c", {"c"}},
      {"[[]] #empty-link", {"empty-link"}},
  };
  return cases;
}

}  // namespace brenlo::testing
