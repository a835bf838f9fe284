#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "analysis/link_graph.h"
#include "sample_vault.h"

namespace brenlo::analysis {
namespace {

// Notes given as path -> text, analysed with the default options in ascending path order.
LinkGraph graph_of(const std::map<std::string, std::string>& notes) {
  std::vector<NoteAnalysis> analysed;
  for (const auto& [path, text] : notes) analysed.push_back(*analyze_file(default_analysis_options(), text, path));
  return build_link_graph(analysed);
}

// The resolved path of each edge, "-" when broken.
std::vector<std::string> resolutions(const LinkGraph& graph) {
  std::vector<std::string> out;
  for (const GraphEdge& edge : graph.edges) out.push_back(edge.resolved.value_or("-"));
  return out;
}

TEST(BuildLinkGraph, ResolvesWikiAndMarkdownLinks) {
  const struct {
    std::map<std::string, std::string> notes;
    std::vector<std::string> resolved;
  } cases[] = {
      {{{"a.md", "[[B]]"}, {"b.md", ""}}, {"b.md"}},
      {{{"Notes/Alpha.md", ""}, {"z.md", "[x](notes/alpha.md)"}}, {"Notes/Alpha.md"}},
      {{{"x/a.md", "[u](../b.md) [v](b) [w](my%20note.md)"}, {"b.md", ""}, {"x/b.md", ""}, {"x/my note.md", ""}},
       {"b.md", "x/b.md", "x/my note.md"}},
      {{{"a b.md", ""}, {"z.md", "[x](a%2520b.md)"}}, {"a b.md"}},  // decoded once more here
      {{{"x/n.md", ""}, {"y/n.md", ""}, {"z.md", "[[n]] [[y/n]]"}}, {"x/n.md", "y/n.md"}},
      {{{"a/sub/n.md", ""}, {"b/n.md", ""}, {"z.md", "[[sub/n]] [[ub/n]]"}}, {"a/sub/n.md", "a/sub/n.md"}},
      {{{"x/a.b.md", ""}, {"z.md", "[[a.b]]"}}, {"x/a.b.md"}},
      {{{"z.md", "[[missing]] [x](gone.md) [[z]]"}}, {"-", "-", "z.md"}},
      {{{"d/x.md", "[to top](/e.md) [[E]]"}, {"e.md", ""}}, {"e.md"}},  // "/e.md" is absolute: no link
      {{{"a.md", "[x](./sub/../b.md)"}, {"b.md", ""}}, {"b.md"}},
      {{{"ä.md", ""}, {"z.md", "[[Ä]]"}}, {"ä.md"}},
      {{{"A.md", ""}, {"a.md", ""}, {"z.md", "[[a]]"}}, {"A.md"}},  // the first of a case pair keeps the entry
  };
  for (const auto& c : cases) EXPECT_EQ(resolutions(graph_of(c.notes)), c.resolved) << c.notes.rbegin()->second;
}

TEST(BuildLinkGraph, FillsOutgoingBacklinksAndOrphans) {
  const LinkGraph graph = graph_of({{"a.md", "[[B]] [[B]] [[missing]]"}, {"b.md", ""}, {"c.md", "no links"}});
  EXPECT_EQ(to_json(graph.outgoing).dump(), R"({"a.md":["b.md","missing"],"b.md":[],"c.md":[]})");
  EXPECT_EQ(to_json(graph.backlinks).dump(), R"({"a.md":[],"b.md":["a.md"],"c.md":[],"missing":["a.md"]})");
  EXPECT_EQ(graph.orphans, std::vector<std::string>{"c.md"});
  ASSERT_EQ(graph.broken_links.size(), 1u);
  EXPECT_EQ(to_json(graph.broken_links[0]).dump(),
            R"({"source":"a.md","link":{"raw":"[[missing]]","target":"missing","label":"missing","anchor":null,)"
            R"("kind":"WIKI","line":1}})");
  ASSERT_EQ(graph.edges.size(), 3u);
  EXPECT_EQ(to_json(graph.edges[0]).dump(),
            R"({"source":"a.md","raw":"[[B]]","target":"B","kind":"WIKI","line":1,"resolved":"b.md"})");
}

// The links of many notes are resolved on several threads: the edges and broken links must come
// in note order, each note's being the ones it gets when it is the only note with links.
TEST(BuildLinkGraph, ResolvesEachNotesLinksIntoItsOwnPlace) {
  std::vector<NoteAnalysis> notes;
  for (std::size_t i = 0; i < 600; ++i) {
    const std::string path = std::string(i % 2 ? "sub/" : "") + "note-" + std::to_string(1000 + i) + ".md";
    notes.push_back(*analyze_file(default_analysis_options(), sample_note_text(i, 600), path));
  }
  std::sort(notes.begin(), notes.end(), [](const NoteAnalysis& a, const NoteAnalysis& b) { return a.path < b.path; });
  const Json whole = to_json(build_link_graph(notes));
  ASSERT_GT(whole["edges"].size(), 3000u);

  // The notes' own edges and broken links, by source.
  const auto of_source = [](const Json& records, const std::string& source) {
    Json own = Json::array();
    for (const Json& record : records) {
      if (record["source"] == source) own.push_back(record);
    }
    return own;
  };
  std::vector<std::string> sources;
  for (const Json& edge : whole["edges"]) {
    if (sources.empty() || sources.back() != edge["source"]) sources.push_back(edge["source"]);
  }
  ASSERT_EQ(sources.size(), notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    ASSERT_EQ(sources[i], notes[i].path);
    if (i % 37 != 0) continue;
    std::vector<NoteAnalysis> alone = notes;
    for (std::size_t other = 0; other < alone.size(); ++other) {
      if (other != i) alone[other].internal_links.clear();
    }
    const Json graph = to_json(build_link_graph(alone));
    EXPECT_EQ(of_source(whole["edges"], notes[i].path), graph["edges"]) << notes[i].path;
    EXPECT_EQ(of_source(whole["brokenLinks"], notes[i].path), graph["brokenLinks"]) << notes[i].path;
  }
}

// Notes given as path -> text; those named in `unread` exist but are not analysed.
LinkGraph graph_with_unread(const std::map<std::string, std::string>& notes, const std::set<std::string>& unread) {
  std::vector<NoteAnalysis> analysed;
  for (const auto& [path, text] : notes) {
    if (!unread.contains(path)) analysed.push_back(*analyze_file(default_analysis_options(), text, path));
  }
  return build_link_graph(analysed, std::vector<std::string>(unread.begin(), unread.end()));
}

// A note that could not be read is still there: a link finds it exactly as it would find it read,
// also where it competes with read notes of the same name.
TEST(BuildLinkGraph, LinksToAnUnreadNoteResolveAsIfItWereRead) {
  const struct {
    std::map<std::string, std::string> notes;
    std::set<std::string> unread;
    std::vector<std::string> resolved;
  } cases[] = {
      {{{"a.md", "[[Huge]] [x](sub/big.md) [[gone]]"}, {"huge.md", ""}, {"sub/big.md", ""}},
       {"huge.md", "sub/big.md"},
       {"huge.md", "sub/big.md", "-"}},
      {{{"x/n.md", ""}, {"y/n.md", ""}, {"z.md", "[[n]] [[y/n]]"}}, {"y/n.md"}, {"x/n.md", "y/n.md"}},
      {{{"a/n.md", ""}, {"b/n.md", ""}, {"z.md", "[[n]] [[b/n]]"}}, {"a/n.md"}, {"a/n.md", "b/n.md"}},
      {{{"A.md", ""}, {"a.md", ""}, {"z.md", "[[a]]"}}, {"A.md"}, {"A.md"}},
      {{{"deep/far/x.md", ""}, {"z.md", "[[far/x]] [[deep/far/x.md]]"}}, {"deep/far/x.md"},
       {"deep/far/x.md", "deep/far/x.md"}},
  };
  for (const auto& c : cases) {
    const std::string& text = c.notes.rbegin()->second;
    const LinkGraph graph = graph_with_unread(c.notes, c.unread);
    EXPECT_EQ(resolutions(graph), c.resolved) << text;
    EXPECT_EQ(resolutions(graph), resolutions(graph_of(c.notes))) << text;
    EXPECT_EQ(graph.broken_links.size(), std::ranges::count(c.resolved, "-")) << text;
  }
}

// An unread note's own links are unknown: it has no outgoing list and is never an orphan; it has
// backlinks once something links to it.
TEST(BuildLinkGraph, AnUnreadNoteHasBacklinksOnly) {
  const LinkGraph graph = graph_with_unread(
      {{"a.md", "[[huge]] [[missing]]"}, {"huge.md", ""}, {"locked.md", ""}, {"z.md", ""}}, {"huge.md", "locked.md"});
  EXPECT_EQ(to_json(graph.outgoing).dump(), R"({"a.md":["huge.md","missing"],"z.md":[]})");
  EXPECT_EQ(to_json(graph.backlinks).dump(), R"({"a.md":[],"z.md":[],"huge.md":["a.md"],"missing":["a.md"]})");
  EXPECT_EQ(graph.orphans, std::vector<std::string>{"z.md"});
}

TEST(BuildLinkGraph, ANoteWithOnlyBrokenLinksIsNoOrphan) {
  const LinkGraph graph = graph_of({{"a.md", "[[nowhere]]"}, {"b.md", "[[b]]"}, {"z.md", ""}});
  EXPECT_EQ(graph.orphans, std::vector<std::string>{"z.md"});  // b links to itself
}

TEST(IsOrphan, CountsMissingEntriesAsNoLinks) {
  LinkMap outgoing;
  LinkMap backlinks;
  link_list(outgoing, "n.md");
  push_unique_string(link_list(backlinks, "n.md"), "a.md");
  EXPECT_FALSE(is_orphan(outgoing, backlinks, "n.md"));
  EXPECT_TRUE(is_orphan(outgoing, backlinks, "other.md"));
}

}  // namespace
}  // namespace brenlo::analysis
