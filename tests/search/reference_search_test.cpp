// The index's answers against plain references, on a generated vault that mixes Latin and Chinese
// text, letters of every case (some that fold beyond ASCII), front matter, headings, code fences,
// tags and one note over the index's size cap.
//
// The index's hits must equal the file-by-file scan's, byte for byte (order, snippets, heading
// chains), and a line, section or tag search must answer exactly the files, lines, order and cut that a
// naive matcher gives: each term searched in the folded line (or in each of the line's tags, or in
// each section's title and lines) with std::string::find.
#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "search/matcher/case_fold.h"
#include "search/matcher/headings.h"
#include "search/matcher/keyword.h"
#include "search/matcher/lines.h"
#include "search/matcher/tags.h"
#include "search/service/offline_root.h"
#include "search/shard/local_update.h"
#include "search_fixture.h"
#include "support/temp_dir.h"

namespace brenlo::search::testing {
namespace {

const std::vector<std::string> kWords = {
    "zephyrine", "Zephyrine", "ZEPHYRINE", "note",  "Note", "release", "Plan",   "plan",   "量子纠缠", "笔记",
    "搜索引擎",  "Straße",    "ΣΊΣΥΦΟΣ",   "σίσυφος", "naïve", "NAÏVE", "graph", "Vault", "索引",     "e"};
// The words whose case folds as in ASCII: a note made of them only is matched on its raw bytes.
const std::vector<std::string> kAsciiFoldingWords = {"zephyrine", "Zephyrine", "ZEPHYRINE", "note", "Note",
                                                     "release",   "Plan",      "plan",      "量子纠缠", "笔记",
                                                     "搜索引擎",  "graph",     "Vault",     "索引",     "e"};

// One generated note of the given words: optional front matter with tags, headings, plain lines long enough to span
// several 32-byte blocks, fenced code holding the same words, and inline tags.
std::string generate_note(std::mt19937& rng, const std::vector<std::string>& words) {
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const auto line_of_words = [&] {
    std::string line;
    for (std::size_t k = 0, count = 3 + pick(14); k < count; ++k) {
      line += (k == 0 ? "" : pick(4) == 0 ? "，" : " ") + words[pick(words.size())];
    }
    return line;
  };
  std::string text;
  if (pick(2) == 0) text += "---\ntitle: " + line_of_words() + "\ntags: [project, 知识]\n---\n";
  for (std::size_t section = 0, sections = 1 + pick(4); section < sections; ++section) {
    text += std::string(1 + pick(3), '#') + " " + line_of_words() + "\n";
    for (std::size_t line = 0, lines = pick(8); line < lines; ++line) {
      switch (pick(6)) {
        case 0: text += "```\n" + std::string(pick(2), '#') + line_of_words() + "\n```\n"; break;
        case 1: text += line_of_words() + " #project #知识\n"; break;
        default: text += line_of_words() + "\n"; break;
      }
    }
  }
  return text;
}

bool holds_every_term(std::string_view piece, std::string_view keyword) {
  const std::string folded = fold_text(piece);
  const std::vector<std::string> terms = split_terms(keyword);
  return std::all_of(terms.begin(), terms.end(),
                     [&](const std::string& term) { return folded.find(fold_text(term)) != std::string::npos; });
}

// The lines of `text` where every term of `keyword` occurs, ignoring case: the naive way.
std::vector<std::uint64_t> reference_lines(std::string_view text, std::string_view keyword) {
  std::vector<std::uint64_t> found;
  const std::vector<ClassifiedLine> lines = classify_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].front_matter || lines[i].code) continue;
    if (holds_every_term(lines[i].text, keyword)) found.push_back(i + 1);
  }
  return found;
}

// The lines where the sections of `text` match, the naive way: a section (the lines before the
// first heading, or a heading and the lines up to the next) matches at its heading when the title
// holds every term, else at its first plain line that does.
std::vector<std::uint64_t> reference_section_lines(std::string_view text, std::string_view keyword) {
  std::vector<std::uint64_t> found;
  const std::vector<ClassifiedLine> lines = classify_lines(text);
  bool section_matched = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].front_matter || lines[i].code) continue;
    if (const std::optional<Heading> heading = parse_heading(lines[i].text)) {
      section_matched = holds_every_term(heading->text, keyword);
    } else if (!section_matched) {
      section_matched = holds_every_term(lines[i].text, keyword);
    } else {
      continue;
    }
    if (section_matched) found.push_back(i + 1);
  }
  return found;
}

// The lines of the tags of `text` that hold every term, one per tag: every line's tags read in
// order, and each tag tested on its own.
std::vector<std::uint64_t> reference_tag_lines(std::string_view text, std::string_view keyword) {
  std::vector<std::uint64_t> found;
  const std::vector<ClassifiedLine> lines = classify_lines(text);
  FrontMatterTagReader front_matter;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<TagOccurrence> tags;
    if (lines[i].front_matter) front_matter.read_line(lines[i].text, i + 1, tags);
    else if (!lines[i].code) scan_inline_tags(lines[i].text, i + 1, tags);
    for (const TagOccurrence& tag : tags) {
      if (holds_every_term(tag.text, keyword)) found.push_back(tag.line);
    }
  }
  return found;
}

class ReferenceSearch : public SearchFixture {
 protected:
  void SetUp() override {
    SearchFixture::SetUp();
    std::mt19937 rng(20261214);
    for (int i = 0; i < 80; ++i) {
      const std::string path = (i % 3 == 0 ? "deep/" : "") + std::string("n") + std::to_string(i) + ".md";
      notes_[path] = generate_note(rng, i % 2 == 0 ? kWords : kAsciiFoldingWords);
      repo.write(path, notes_[path]);
    }
    // Over the cap: recorded as skipped by the index and never searched.
    repo.write("huge.md", std::string(kPerFileCap + 1, 'e'));
    const std::string root = repo.path().string();
    ASSERT_TRUE(warm_up_local_index(open_shard_store(root, SearchScope::Markdown), OfflineRoot{root, {}}));
  }

  std::map<std::string, std::string> notes_;
};

Json make_query(const std::string& keyword, const std::string& field, std::uint64_t max_results,
                std::uint64_t max_per_file) {
  return Json{{"keyword", keyword}, {"field", field}, {"maxResults", max_results}, {"maxPerFile", max_per_file}};
}

// A line, section or tag search's answer as the naive matcher gives it: each hit as its path and line
// numbers, more matches first and ties by path, and whether hits were cut.
struct LineAnswer {
  std::vector<std::pair<std::string, std::vector<std::uint64_t>>> hits;
  bool truncated = false;
  bool operator==(const LineAnswer&) const = default;
};

LineAnswer reference_line_answer(const std::map<std::string, std::string>& notes, const std::string& field,
                                 const std::string& keyword, std::uint64_t max_results, std::uint64_t max_per_file) {
  LineAnswer answer;
  for (const auto& [path, text] : notes) {
    std::vector<std::uint64_t> lines = field == "tag"       ? reference_tag_lines(text, keyword)
                                       : field == "section" ? reference_section_lines(text, keyword)
                                                            : reference_lines(text, keyword);
    if (lines.size() > max_per_file) lines.resize(max_per_file);
    if (!lines.empty()) answer.hits.emplace_back(path, std::move(lines));
  }
  std::stable_sort(answer.hits.begin(), answer.hits.end(),
                   [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
  answer.truncated = answer.hits.size() > max_results;
  if (answer.truncated) answer.hits.resize(max_results);
  return answer;
}

LineAnswer line_answer(const Json& reply) {
  LineAnswer answer;
  for (const Json& hit : reply["hits"]) {
    auto& [path, lines] = answer.hits.emplace_back(hit["relativePath"].get<std::string>(), std::vector<std::uint64_t>{});
    for (const Json& match : hit["matches"]) lines.push_back(match["line"].get<std::uint64_t>());
  }
  answer.truncated = reply["truncated"].get<bool>();
  return answer;
}

TEST_F(ReferenceSearch, TheIndexAnswersAsTheFileScanAndTheNaiveMatcher) {
  const std::vector<std::string> keywords = {"zephyrine", "ZEPHYRINE", "note",    "量子纠缠", "release plan",
                                             "σίσυφος",   "straße",    "NAÏVE",   "e",        "project",
                                             "知识",      "笔记 graph", "absent"};
  struct Limits {
    std::uint64_t max_results;
    std::uint64_t max_per_file;
  };
  for (const std::string& keyword : keywords) {
    for (const std::string field : {"line", "section", "tag"}) {
      for (const Limits limits : {Limits{200, 20}, Limits{5, 2}}) {
        const Json query = make_query(keyword, field, limits.max_results, limits.max_per_file);
        const Json indexed = search_ok(query);
        EXPECT_EQ(indexed["skipped"], 1) << query.dump();
        EXPECT_FALSE(indexed["timedOut"].get<bool>()) << query.dump();
        // The scan may stop once it holds enough hits; its hits are comparable when it did not.
        Json by_file = query;
        by_file["maxFileBytes"] = kPerFileCap - 1;
        const Json scanned = search_ok(by_file);
        if (!scanned["earlyStopped"].get<bool>()) {
          EXPECT_EQ(indexed["hits"].dump(), scanned["hits"].dump()) << query.dump();
        }
        EXPECT_TRUE(line_answer(indexed) ==
                    reference_line_answer(notes_, field, keyword, limits.max_results, limits.max_per_file))
            << query.dump();
      }
    }
  }
}

}  // namespace
}  // namespace brenlo::search::testing
