// The search benchmark: times the index and the searches of the back end on a vault, each beside
// ripgrep over exactly the files the index holds (notes over the size cap, or not UTF-8, are left
// out of both) in the same run, and prints the ratio (ours / ripgrep; below 1.0 is faster), the
// goal of each figure and the resident memory against the indexed text. The last line is
// `ratio <n>` for the warm line search of a rare word.
//
// Where the time goes (20,000 notes, 203 MB indexed, 8 cores; perf on a busy machine,
// so shares rather than times):
// - A names search is the configuration read, the check of the kept listing (below) and a match
//   on 20,000 names. Walking the folders was nearly all of it: reading their entries, building
//   20,000 listed entries and sorting them, on one thread (three runs each, old and new in turn on
//   a machine loaded far past its cores: a median of 124 ms with the walk, 3.5 ms without). A tree
//   is walked again only when one of its folders changed.
// - A warm search first takes the root's listing: the last one is kept with the identity and
//   change time of every folder it read and answered again, after one metadata read per folder
//   (nine here), while none has changed; a note created, renamed or deleted changes its folder and
//   the tree is walked again. Then comes the freshness check
//   (one fstatat per note spread over the cores: kernel path lookups in a folder of 20,000
//   entries, about 5% of the samples, and entry lookups that miss the processor's caches), then
//   the shard scan. When every listed file has a fresh entry and no other entry exists, the
//   shards are searched whole, with no set of wanted keys. In the scan the vectorised
//   case-insensitive substring search is the largest item (a tenth of the samples for one term,
//   a quarter for two); the lines before the next candidate are passed over, sixteen bytes at a
//   time, unless they hold a fence character (or "#" for sections). A candidate is an occurrence
//   of the first term on a line that also holds the other terms (and, for tags past the front
//   matter, a "#"): the other terms are followed through the text beside the first, so a line
//   that lacks one is never classified. A section that gave its match skips to the next heading.
//   A common word's notes are matched in path order and, once the cut is known, the rest of each
//   shard is passed over. Two common terms ("release plan") rarely fill a note's cap, so no note
//   can be passed over and every note that holds both is read to its end: the substring search
//   and the line pass over some 200 MB are what is left of that figure, as of a section search
//   for a common word (a match in most of the short sections).
// - The cold build (as at start-up) holds its 64 shards in memory, where searches find them, and
//   the maintenance thread writes them afterwards (encoding and flushing them is its own figure,
//   which no search waits for). The build itself is reading on the cores, then a pass over each
//   text. What it spent most on was memory: the 203 MB of texts must be held, and this virtual
//   machine charges dearly for every fresh page (200 MB taken and written on six threads of a busy
//   machine: some 600 ms in 4 KiB pages, 30 to 300 ms in 2 MiB pages). With one allocation per
//   note, over half of the build's samples were page faults: the copy of each read into its new
//   string, the allocator growing its heaps, the kernel's page tables. Each worker now reads into
//   a buffer it reuses and keeps the texts in 2 MiB blocks advised for huge pages (text_arena.h);
//   what is left of that is the kernel clearing those pages (a sixth of the samples) and taking
//   their faults (an eighth). Measuring the held shards' JSON then walked every line of every note
//   (a memchr, a string size and a number per line: a fifth of the samples) over texts long gone
//   from the caches; the lines' size now adds up from the text's line feeds and escapes, counted
//   in the pass that hashes the text as it is read (the comparisons of each sixteen-byte block
//   run beside FNV-1a's chain of one multiplication per byte, which cannot be spread within a
//   text), and the headings are measured, where a line starts with "#", while the text is still
//   in the caches. That pass is now the largest item of our own (a seventh; hashing several texts
//   side by side is what is left to gain there); opening, stamping and reading each note in the
//   kernel are about a tenth, the UTF-8 check and the folding test 4%, the listing before them one
//   thread. Cold build in the benchmark, old and new in turn (three each, medians, this busy
//   machine): back to back, 1926 ms (3.71 of ripgrep) before and 960 ms (2.05) after; whole runs
//   four minutes apart, 1735 ms (3.07) and 2283 ms (4.30), then one more pair 1246 ms (3.65) and
//   768 ms (2.01): the load of the machine moves more than the figure between whole runs.
// - A search after one changed file does what the warm search does (the kept listing, one fstatat
//   per note, the shard scan) and, between the check and the scan, the inline update: it reads that
//   note, copies its shard with the new entry and holds the copy in the cache (the copy shares the
//   other notes' texts, about 3.3 MB: it costs some 300 map nodes and names), stats the 64 shard
//   files for the store's size, and frees the old copy once the check lets go of it; the
//   maintenance thread writes the held shard within 2 s. Copying the texts cost more than the
//   bytes: the maintenance write hands freed memory back (malloc_trim), so each copy took fresh
//   pages, and page faults are dear on this virtual machine. With the listing kept, the search
//   after one change was 2.2 times the warm search; with the texts shared as well, 0.87. Timed
//   phase by phase in a scratch copy (edit after edit, a machine loaded far past its cores, where
//   the searches took 180 to 400 ms), that update took 1.6 to 12 ms, the check after it 0.2 to 0.4
//   ms: the freshness check (over half) and the scan are the rest, as in the warm search. What cost
//   more was a search that found the store's update lock taken: the maintenance thread holds it
//   while it encodes, writes and flushes the held shards (0.7 to 9 s on that machine), and such a
//   search leaves the note to be read directly. It searched the shards through a set of every
//   listed file but the stale ones: 20,000 keys put in a set and each entry's key looked up, its
//   scan 90 to 520 ms where the searches beside it scanned in 36 to 55 ms. The shards hold no entry
//   of an unlisted file (the entries are counted), so they are now searched whole but for the stale
//   notes' few keys, as are those of a search that leaves 31 changed notes to the maintenance.
// - Memory: the note texts, each held once at its size, plus about 0.8 KB per entry (names,
//   hash-map nodes, the shared text's handle). The heap thresholds are fixed at start-up
//   (keep_heaps_compact), or every thread's heap keeps as much again as the largest shard buffer
//   it freed; the maintenance write hands the buffers of its encodings back.
//
//   search_bench VAULT                    every figure
//   search_bench --names VAULT            only the names search (edits nothing)
//   search_bench --first-search VAULT     (internal) one search in a fresh process
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "path_guard/file_listing.h"
#include "path_guard/path_guard.h"
#include "search/service/search_service.h"
#include "search/shard/local_update.h"
#include "search/startup.h"

namespace {

using namespace brenlo;
using namespace brenlo::search;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs a command (no shell: an argument vector) in `folder` (the current one when empty), output
// discarded; answers the wall time in ms.
double time_command(const std::vector<std::string>& argv, const std::string& folder = "") {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::fflush(stdout);  // the child must not print what is still buffered
  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(127);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return ms_since(start);
}

// The files ripgrep is given: those the index holds as text, relative to the vault (so that twenty
// thousand of them fit in one argument list).
struct PeerFiles {
  std::string vault;
  std::vector<std::string> relative_paths;
  std::uint64_t text_bytes = 0;  // the indexed text, for the memory figure
};

PeerFiles indexed_files(const std::string& vault) {
  PeerFiles peer{vault, {}, 0};
  const ShardStore store = open_shard_store(vault, SearchScope::Markdown);
  for (unsigned n = 0; n < kShardCount; ++n) {
    const SharedShard shard = get_shard(store, n);
    if (!shard) continue;
    for (const auto& [key, entry] : shard->files) {
      if (entry.skipped) continue;
      peer.relative_paths.push_back(entry.relative_path);
      peer.text_bytes += entry.text.size();
    }
  }
  std::sort(peer.relative_paths.begin(), peer.relative_paths.end());
  return peer;
}

double rg_ms(const PeerFiles& peer, const std::vector<std::string>& terms) {
  std::vector<std::string> argv = {"rg", "-F", "-i", "-c"};
  for (const std::string& term : terms) argv.insert(argv.end(), {"-e", term});
  argv.insert(argv.end(), {"--"});
  argv.insert(argv.end(), peer.relative_paths.begin(), peer.relative_paths.end());
  time_command(argv, peer.vault);  // warm the page cache
  return median({time_command(argv, peer.vault), time_command(argv, peer.vault), time_command(argv, peer.vault)});
}

double rg_names_ms(const std::string& vault, const std::string& term) {
  const std::vector<std::string> argv = {"rg", "--files", "--iglob", "*" + term + "*", vault};
  time_command(argv);
  return median({time_command(argv), time_command(argv), time_command(argv)});
}

// VmRSS in bytes, from /proc/self/status.
std::uint64_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  }
  return 0;
}

SearchQuery line_query(const std::string& keyword, SearchField field = SearchField::Line) {
  SearchQuery query;
  query.keyword = keyword;
  query.field = field;
  return query;
}

// One search; answers its time in ms (and prints a failure).
double time_search(const SearchQuery& query, std::size_t* hits = nullptr) {
  const auto start = Clock::now();
  const auto result = run_search_blocking(query);
  const double elapsed = ms_since(start);
  if (!result) std::fprintf(stderr, "search failed: %s\n", result.error().message.c_str());
  if (hits != nullptr) *hits = result ? result->hits.size() : 0;
  return elapsed;
}

// One figure beside its peer: `goal` is the ratio it should stay under (0: none).
void print_row(const std::string& name, double ours, double peer, double goal = 0, const std::string& note = "") {
  const std::string goal_text = goal > 0 ? "goal " + std::to_string(goal).substr(0, 4) : "";
  std::printf("%-44s %10.1f ms  peer %8.1f ms  ratio %6.2f  %-9s %s\n", name.c_str(), ours, peer, ours / peer,
              goal_text.c_str(), note.c_str());
  std::fflush(stdout);
}

void configure(const std::string& vault) {
  keep_heaps_compact();  // as the program's start-up does
  mark_path_guard_app_ready(configured_repository_roots);
  AppConfig config;
  config.offline.root_path = vault;
  if (!save_app_config(config)) {
    std::fprintf(stderr, "cannot save the configuration\n");
    std::exit(1);
  }
}

// Appends a line to the first `count` notes (in a fixed order), so that they are stale.
void touch_notes(const std::vector<IndexFileRecord>& notes, std::size_t count, int round) {
  for (std::size_t i = 0; i < count && i < notes.size(); ++i) {
    std::ofstream(notes[i].path, std::ios::app) << "\nedited in round " << round << " zephyrine\n";
  }
}

double listing_ms(const std::string& vault) {
  const auto start = Clock::now();
  const auto listing = list_files_under(vault, std::nullopt, std::nullopt, kMarkdownExtensions);
  const double elapsed = ms_since(start);
  if (!listing) std::fprintf(stderr, "listing failed: %s\n", listing.error().message.c_str());
  return elapsed;
}

// The names search: the root's listing (kept from the searches before, its folders unchanged),
// then a match on the names; no file is read. The guarded walk alone (which lists again) is timed
// beside it, against ripgrep listing the same folder. Its goal is absolute: 20 ms.
void print_names_search(const std::string& vault) {
  listing_ms(vault);
  const std::vector<std::string> rg_files = {"rg", "--files", vault};
  time_command(rg_files);
  print_row("guarded listing of the notes", median({listing_ms(vault), listing_ms(vault), listing_ms(vault)}),
            median({time_command(rg_files), time_command(rg_files), time_command(rg_files)}));
  std::size_t hits = 0;
  time_search(line_query("note", SearchField::File));
  const double ours = median({time_search(line_query("note", SearchField::File), &hits),
                              time_search(line_query("note", SearchField::File)),
                              time_search(line_query("note", SearchField::File))});
  print_row("names search \"note\"", ours, rg_names_ms(vault, "note"), 0,
            std::to_string(hits) + " hits, goal 20 ms");
}

// Only the names search, on a vault that it leaves as it found it.
int run_names(const std::string& vault) {
  configure(vault);
  print_names_search(vault);
  return 0;
}

constexpr double kWarmSearchGoal = 0.5;   // of ripgrep over the same files
constexpr double kColdBuildGoal = 3.0;    // of one ripgrep pass
constexpr double kAfterEditGoal = 1.2;    // of the warm search
constexpr double kMemoryGoal = 1.2;       // of the indexed text

// Median time of three warm searches (after one more that is not counted).
double warm_search_ms(const SearchQuery& query, std::size_t& hits) {
  time_search(query);
  return median({time_search(query, &hits), time_search(query), time_search(query)});
}

// The warm searches: line, section and tag, for rare and common words, Latin and Chinese, one and
// two terms. Answers the ratio of the rare word's line search.
double print_warm_searches(const PeerFiles& peer) {
  struct Term {
    const char* label;
    std::vector<std::string> words;
  };
  const Term terms[] = {{"rare", {"zephyrine"}}, {"common", {"note"}}, {"cjk", {"量子纠缠"}},
                        {"two terms", {"release", "plan"}}};
  double rare_line_ratio = 0;
  for (const Term& term : terms) {
    std::string keyword;
    for (const std::string& word : term.words) keyword += (keyword.empty() ? "" : " ") + word;
    const double peer_ms = rg_ms(peer, term.words);
    for (SearchField field : {SearchField::Line, SearchField::Section, SearchField::Tag}) {
      std::size_t hits = 0;
      const double ours = warm_search_ms(line_query(keyword, field), hits);
      print_row("warm " + std::string(field_name(field)) + " " + term.label + " \"" + keyword + "\"", ours, peer_ms,
                kWarmSearchGoal, std::to_string(hits) + " hits");
      if (field == SearchField::Line && &term == &terms[0]) rare_line_ratio = ours / peer_ms;
    }
  }
  return rare_line_ratio;
}

int run_all(const std::string& self, const std::string& vault) {
  configure(vault);
  const OfflineRoot root{vault, {}};
  const auto listing = collect_scope_files(root, SearchScope::Markdown);
  if (!listing) {
    std::fprintf(stderr, "listing failed\n");
    return 1;
  }
  const ListedRecords listed = *listing;
  std::filesystem::remove_all(std::filesystem::path(vault) / ".cache");
  forget_scope_files(vault, SearchScope::Markdown);
  auto start = Clock::now();
  // As at start-up: the folders are walked, the shards are held in memory, and the maintenance
  // thread writes them later.
  const auto built = warm_up_local_index(open_shard_store(vault, SearchScope::Markdown), root, ShardWriting::Held);
  const double build_ms = ms_since(start);
  start = Clock::now();
  write_held_shards();
  const double write_ms = ms_since(start);
  const PeerFiles peer = indexed_files(vault);
  std::printf("vault %s: %zu notes, %zu indexed (%.1f MB of text); the peer is given the indexed ones\n",
              vault.c_str(), listed->size(), peer.relative_paths.size(), peer.text_bytes / 1048576.0);
  const double rg_rare = rg_ms(peer, {"zephyrine"});
  print_row("cold index build (" + std::to_string(built ? built->indexed : 0) + " files)", build_ms, rg_rare,
            kColdBuildGoal);
  print_row("  maintenance write of its 64 shards", write_ms, rg_rare, 0, "no search waits for it");

  const double first = time_command({self, "--first-search", vault});
  print_row("first search after start (process incl.)", first, rg_rare);

  const double rare_line_ratio = print_warm_searches(peer);
  print_names_search(vault);
  // Each figure is the median of three rounds; every round edits other files (31 stale files are
  // not indexed by the search, so its three rounds see the same 31). Each is set against a warm
  // search taken just before each edit, so that a busy machine's drift through the run does not
  // enter the ratio.
  int round = 0;
  std::size_t next_note = 0;
  for (std::size_t changed : {1, 30, 31}) {
    std::vector<double> times;
    std::vector<double> warm_beside;
    std::size_t hits = 0;
    for (int repeat = 0; repeat < 3; ++repeat) {
      if (changed <= 30 || repeat == 0) {
        warm_beside.push_back(time_search(line_query("zephyrine")));
        const std::vector<IndexFileRecord> batch(listed->begin() + next_note, listed->begin() + next_note + changed);
        touch_notes(batch, changed, ++round);
        next_note += changed;
      }
      times.push_back(time_search(line_query("zephyrine"), &hits));
    }
    char against_warm[64];
    std::snprintf(against_warm, sizeof against_warm, ", %.2f of the warm search", median(times) / median(warm_beside));
    print_row("search after " + std::to_string(changed) + " changed files", median(times), rg_rare, 0,
              std::to_string(hits) + " hits" + (changed > 30 ? ", left to maintenance" : ", updated inline") +
                  against_warm + (changed == 1 ? " (goal " + std::to_string(kAfterEditGoal).substr(0, 3) + ")" : ""));
    if (changed > 30) {
      start = Clock::now();
      warm_up_local_index(open_shard_store(vault, SearchScope::Markdown), root);
      print_row("  maintenance update of the 31 files", ms_since(start), rg_rare);
    }
  }
  const std::uint64_t resident = resident_bytes();
  std::printf("resident memory: %.1f MB, %.2f of the indexed text (goal %.1f)\n", resident / 1048576.0,
              static_cast<double>(resident) / static_cast<double>(std::max<std::uint64_t>(peer.text_bytes, 1)),
              kMemoryGoal);
  std::printf("ratio %.2f\n", rare_line_ratio);
  return 0;
}

int first_search(const std::string& vault) {
  configure(vault);
  time_search(line_query("zephyrine"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--first-search") return first_search(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--names") {
    return run_names(std::filesystem::canonical(argv[2]).string());
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: search_bench [--names] VAULT\n");
    return 2;
  }
  const std::string self = std::filesystem::canonical("/proc/self/exe");
  return run_all(self, std::filesystem::canonical(argv[1]).string());
}
