// The remote search benchmark: serves a vault as a remote project through the service double and
// runs the first search of that project in a fresh process, which rebuilds the project's index
// copy in the foreground. Prints the search's time and the process's peak resident memory beside
// the bound it must stay under: its resident size before the search, plus twice the largest note,
// plus the store's working set (the shards it holds, which the search reads whole; the text of
// the largest shard while it is written; one batch of texts on their way into the shards). The
// last line is `ratio <peak / bound>`: below 1 the process stayed within its bound.
//
//   remote_search_bench VAULT      (XDG_CONFIG_HOME and HOME point at a fresh folder)
//   remote_search_bench --search   (internal) the search itself, in the child process
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "search/backend/remote_target.h"
#include "search/service/search_service.h"
#include "search/shard/remote_index.h"
#include "search/shard/shard_store.h"
#include "support/peak_memory.h"
#include "support/remote_double.h"

namespace {

namespace fs = std::filesystem;
using namespace brenlo;
using namespace brenlo::search;

constexpr char kProject[] = "bench";
constexpr std::uint64_t kLargeNoteBytes = std::uint64_t{8} << 20;

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One large note among the generated ones, so that the bound's "largest note" is not a small one.
void add_large_note(const fs::path& vault) {
  fs::create_directories(vault / "large");
  std::ofstream out(vault / "large" / "handbook.md", std::ios::binary);
  std::string line;
  for (std::uint64_t written = 0, n = 0; written < kLargeNoteBytes; written += line.size(), ++n) {
    const std::string number = std::to_string(n);
    line = "## Section " + number + "\nremote index handbook line with words 知识 " + number + "\n";
    out << line;
  }
}

struct ListedNote {
  std::string path;  // relative to the vault, "/" separated
  std::uint64_t size = 0;
};

std::vector<ListedNote> list_notes(const fs::path& vault) {
  std::vector<ListedNote> notes;
  for (const auto& entry : fs::recursive_directory_iterator(vault)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".md") continue;
    notes.push_back({fs::relative(entry.path(), vault).generic_string(), entry.file_size()});
  }
  std::sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return notes;
}

std::string listing_json(const std::vector<ListedNote>& notes) {
  Json files = Json::array();
  for (const ListedNote& note : notes) {
    files.push_back({{"path", note.path}, {"size", note.size}, {"modified_at", "2024-05-01T10:00:00Z"}});
  }
  return Json{{"files", files}}.dump();
}

// Serves the vault as the project: its listing, and each note's text as {"content": ...}.
void serve_vault(testing::RemoteDouble& service, const fs::path& vault, const std::vector<ListedNote>& notes) {
  const std::string base = std::string("/api/v1/projects/") + kProject + "/files";
  service.reply("GET", base, {200, listing_json(notes)});
  service.set_control(base + "/content", [vault](const httplib::Request& request, httplib::Response& response) {
    const std::string path = request.get_param_value("path");
    if (path.find("..") != std::string::npos) {
      response.status = 400;
      return;
    }
    response.set_content(Json{{"content", read_whole(vault / path)}}.dump(), "application/json");
  });
}

// The child: one search, then what it measured on one line.
int run_search_child() {
  const std::uint64_t baseline = testing::resident_bytes();
  SearchQuery query;
  query.keyword = "handbook";
  query.timeout_ms = 600000;  // long enough for the whole rebuild: it is what is measured
  const auto start = std::chrono::steady_clock::now();
  auto result = run_search_blocking(query);
  const double elapsed =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!result) {
    std::fprintf(stderr, "search failed: %s\n", render_app_error(result.error()).c_str());
    return 1;
  }
  std::printf("%.1f %zu %llu %llu %llu\n", elapsed, result->hits.size(),
              static_cast<unsigned long long>(result->skipped), static_cast<unsigned long long>(baseline),
              static_cast<unsigned long long>(testing::peak_resident_bytes()));
  return 0;
}

// Runs this program with --search and answers its one line of output.
std::string run_child(const std::string& self) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execl(self.c_str(), self.c_str(), "--search", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : std::string();
}

struct ShardSizes {
  std::uint64_t total = 0;
  std::uint64_t largest = 0;
};

// The shard files under the project's index folder.
ShardSizes shard_sizes() {
  ShardSizes sizes;
  auto target = resolve_remote_search_target();
  if (!target) return sizes;
  const auto dirs = online_index_dir(**target);
  if (!dirs) return sizes;
  const ShardStore store = open_shard_store(dirs->root, SearchScope::Markdown);
  for (unsigned n = 0; n < kShardCount; ++n) {
    std::error_code error;
    const std::uint64_t size = fs::file_size(shard_file_path(store, n), error);
    if (error) continue;
    sizes.total += size;
    sizes.largest = std::max(sizes.largest, size);
  }
  return sizes;
}

double mib(std::uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

int run_benchmark(const std::string& self, const fs::path& vault) {
  add_large_note(vault);
  const std::vector<ListedNote> notes = list_notes(vault);
  std::uint64_t largest = 0;
  for (const ListedNote& note : notes) largest = std::max(largest, note.size);

  testing::RemoteDouble service;
  serve_vault(service, vault, notes);
  AppConfig config;
  config.mode = DataSourceMode::Online;
  config.remote.base_url = service.base_url();
  config.remote.project_id = kProject;
  config.remote.timeout_ms = 60000;
  if (!save_app_config(config)) {
    std::fprintf(stderr, "cannot save the configuration\n");
    return 1;
  }

  const std::string line = run_child(self);
  double elapsed = 0;
  unsigned long long hits = 0, skipped = 0, baseline = 0, peak = 0;
  if (std::sscanf(line.c_str(), "%lf %llu %llu %llu %llu", &elapsed, &hits, &skipped, &baseline, &peak) != 5) {
    std::fprintf(stderr, "the search process failed\n");
    return 1;
  }
  const ShardSizes shards = shard_sizes();
  const std::uint64_t bound = baseline + 2 * largest + shards.total + shards.largest + kRemoteBatchTextBytes;
  std::printf("notes                        %zu (largest %.1f MiB)\n", notes.size(), mib(largest));
  std::printf("first search (with rebuild)  %.1f ms, %llu hits, %llu skipped\n", elapsed, hits, skipped);
  std::printf("index copy written           %.1f MiB of shards (largest %.1f MiB)\n", mib(shards.total),
              mib(shards.largest));
  std::printf("resident before the search   %.1f MiB\n", mib(baseline));
  std::printf("peak resident                %.1f MiB\n", mib(peak));
  std::printf("bound                        %.1f MiB (before + 2 x largest note + shards + largest shard\n"
              "                             + one batch)\n",
              mib(bound));
  std::printf("ratio %.3f\n", static_cast<double>(peak) / static_cast<double>(bound));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--search") return run_search_child();
  if (argc != 2) {
    std::fprintf(stderr, "usage: remote_search_bench VAULT\n");
    return 2;
  }
  const std::string self = fs::canonical("/proc/self/exe");
  return run_benchmark(self, fs::canonical(argv[1]));
}
